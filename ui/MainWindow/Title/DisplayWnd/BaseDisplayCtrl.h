#pragma once
// The common base of the local picture and clip panes: the thumbnail list
// with its two item models, paging between the list and the dialog's page
// bar, the click rule (Ctrl alone adds to the selection), and save as: the
// targets are chosen, the free space of the target's file system and
// existing targets are checked, and the files are copied by a worker while
// a cancellable wait dialog runs. The pane works on the dialog's widgets
// through its copy of the dialog's form. GUI thread only.
#include <cstdint>
#include <functional>

#include <QFrame>
#include <QList>
#include <QStringList>

#include "CommonTypes.h"
#include "ui_Explorer.h"

namespace Widgetry {
class CMultiPairData;
class CPicDataModel;
class CPicLabelList;
} // namespace Widgetry

class CBaseDisplayCtrl : public QFrame
{
    Q_OBJECT

public:
    // Item keys of the list's items.
    enum {
        KEY_FILE_PATH = 257,
        KEY_FILE_NAME = 258,
        KEY_RECORD_ID = 259,
        KEY_CAMERA_ID = 260,
        KEY_OCCUR_TIME = 261,
    };

    CBaseDisplayCtrl(const Ui::CExplorer &ui, QWidget *pParent);
    ~CBaseDisplayCtrl() override;

    virtual void InitDisplay() = 0;
    virtual bool SaveAs() = 0;
    virtual bool RemovePicture() = 0;
    virtual bool SendEmail() = 0;
    virtual void Search() = 0;

    // Copies the sources to targets the user chooses; true when the copy
    // ran, false when the user or a check stopped it first.
    bool SaveAsFiles(const QStringList &listSrcFiles, bool bPicture, bool bOverwrite);

    Widgetry::CPicLabelList *GetPicList() const { return m_pPicList; }
    Widgetry::CPicDataModel *GetPicDataModel() const { return m_pPicDataModel; }
    QList<unsigned int> GetListLsh() const { return m_listLsh; }
    uint32_t GetRecordCount() const { return m_nRecordCount; }

    // Test aid: answers the file dialogs instead of the user: (folder
    // wanted, starting place, filter) -> chosen name, empty to cancel.
    using FileDialogHook = std::function<QString(bool bFolder, const QString &strStart, const QString &strFilter)>;
    static void SetFileDialogHookForTest(const FileDialogHook &hook);

signals:
    void StopSaveChase();

public slots:
    void OnSetPageInfo(unsigned int nPageCount, unsigned int nCurrentPage);
    void OnLabelClicked();
    void OnSearch();
    void OnSaveAsFinished(bool bOk, QStringList listFailedFiles, QStringList listFailedWhy);

protected:
    // Where a search looks: nothing (stop), no camera (an empty result), a
    // camera or a group.
    enum class SearchTarget { Stop, Empty, Camera, Group };

    // The notice at the lower right, with the pane.
    void Notice(const QString &strText);
    // The same notice for a failure, which the log keeps too.
    void Failure(const QString &strText);
    // The dialog's range as seconds since 1970; false (with its notice)
    // when it is reversed or longer than one month.
    bool ReadSearchRange(int64_t &nStart, int64_t &nStop);
    // The camera tree's choice; the notice strNoSelection when nothing is
    // chosen.
    SearchTarget FindSearchTarget(const QString &strNoSelection, talvix::ID &id);
    // Removes the labels of the last search and hides the page bar.
    void ClearLabels();
    // New labels with their tool tips and items, in order; page 1 shown
    // when there is one.
    void ShowLabels(const QStringList &pictures, const QStringList &tips,
                    const QList<Widgetry::CMultiPairData> &items);
    // The stop field at today 23:59:59, the list emptied: a pane's start.
    void ResetDisplay(const QString &strTitle);
    // The selected items' key-257 paths to SaveAsFiles; strNone when none.
    bool SaveSelected(const QString &strNone, bool bPicture);
    // Asks, then removes each selected item's row with remove (its record
    // ID); a failure is logged with logFormat and the serial. The selection
    // moves to the label after the last selected one, else the first.
    bool RemoveSelected(const QString &strNone, const char *szLogFormat,
                        const std::function<void(int)> &remove);
    // The low 32 bits of a time as local "yyyy-MM-dd hh:mm:ss".
    static QString TimeText(int64_t nTime);

    Widgetry::CPicLabelList *m_pPicList;
    Widgetry::CPicDataModel *m_pPicDataModel;
    Widgetry::CPicDataModel *m_pSelectedModel;
    QList<unsigned int> m_listLsh;
    uint32_t m_nRecordCount = 0;
    Ui::CExplorer m_ui;
};
