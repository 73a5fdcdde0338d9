#pragma once
// The toolkit's thumbnail list: labels of pictures, each with a serial
// number, laid out in pages of as many labels as fit in the widget. A
// click selects the label (after SignalLabelClicked, so that the receiver
// may clear the selection first), a double click reports its serial.
// Labels whose picture cannot be read show the file name instead. The items
// of the model set on it follow the labels: removing a label removes its
// item. By keys: Tab stops at the list; the arrows click the picture before,
// after, above or below the one clicked last (showing its page), Space
// clicks that one again, Return is its double click; Control held with them
// is held for the click. GUI thread only.
#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace Widgetry {

class CPicDataModel;

class CPicLabelList : public QWidget
{
    Q_OBJECT

public:
    static constexpr unsigned int kNoSerial = 0xFFFFFFFF;

    // The size of one label.
    CPicLabelList(unsigned int nLabelWidth, unsigned int nLabelHeight, QWidget *pParent = nullptr);
    ~CPicLabelList() override;

    void SetModel(CPicDataModel *pModel);
    CPicDataModel *GetModel() const { return m_pModel; }

    // Appends one label per picture; the serials, in the same order.
    QList<unsigned int> AddPics(const QStringList &paths);
    // The tool tips of the labels of the last AddPics, in the same order.
    void SetLabelTips(const QStringList &tips);
    void DelPics(const QList<unsigned int> &serials);

    // Clears selectionModel and fills it with the model's items of the
    // selected labels; their serials in label order.
    QList<unsigned int> GetSelectedPics(CPicDataModel *pSelectionModel) const;
    void SetPicSelected(unsigned int nSerial, bool bSelected);
    void SetNoSelectedPic();
    // kNoSerial when there is none.
    unsigned int GetFirstPicLsh() const;
    unsigned int GetNextPicLsh(unsigned int nSerial) const;

    // Test aids and the list's state.
    QList<unsigned int> GetAllPicLsh() const;
    bool IsPicSelected(unsigned int nSerial) const;
    QString GetPicPath(unsigned int nSerial) const;
    QString GetPicTip(unsigned int nSerial) const;
    // The label's widget (hidden when it is on another page); null when unknown.
    QLabel *GetPicLabel(unsigned int nSerial) const;
    unsigned int GetPageCount() const;
    unsigned int GetCurrentPage() const { return m_nCurrentPage; }
    int GetPicsPerPage() const;

signals:
    // Page count and current page, after the labels or the size changed.
    void SignalSetPageInfo(unsigned int nPageCount, unsigned int nCurrentPage);
    void SignalLabelClicked();
    void SignalLabelDbClicked(unsigned int nSerial);

public slots:
    void OnShowPage(unsigned int nPage);

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;

private:
    struct Pic
    {
        unsigned int nSerial;
        QString strPath;
        QLabel *pLabel;
        bool bSelected;
    };

    int IndexOf(unsigned int nSerial) const;
    // What a left click on the picture does; its page shows.
    void ClickPic(int nIndex);
    void ShowSelected(const Pic &pic);
    // Places the labels of the current page; tells the pages when asked.
    void Relayout(bool bTell);

    const int m_nLabelWidth;
    const int m_nLabelHeight;
    CPicDataModel *m_pModel = nullptr;
    QList<Pic> m_pics;
    QList<unsigned int> m_lastAdded;
    unsigned int m_nNextSerial = 1;
    unsigned int m_nCurrentPage = 0;
    unsigned int m_nClickedLast = kNoSerial;
};

} // namespace Widgetry
