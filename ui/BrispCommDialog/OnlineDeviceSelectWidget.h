#pragma once
// A small pop-up list of the devices found on the local network, from which
// the user picks one to fill in its serial number. It owns a hidden online
// device table (mode 0) that runs discovery while the pop-up is shown and
// shows that table's model reduced to its device label column, each label
// whole (the pop-up widens to the left for a long one) under its title,
// wrapped. A click elsewhere closes it. Made with a parent, it takes the
// look of the panel it opens over.
#include <string>

#include <QFrame>
#include <QItemSelection>

namespace Ui {
class UiOnlineDeviceSelectWidget;
}

namespace BrispCommDialog {

class COnlineDeviceWidget;

class COnlineDeviceSelectWidget : public QFrame
{
    Q_OBJECT

public:
    explicit COnlineDeviceSelectWidget(QWidget *pParent = nullptr);
    ~COnlineDeviceSelectWidget() override;

    // The hidden discovery table.
    COnlineDeviceWidget *GetOnlineDeviceWidget() const { return m_pOnlineDeviceWidget; }

signals:
    // The short serial of the device picked; the pop-up is hidden already.
    void SignalSelectOnlieDevice(std::string strSerial);

protected:
    void showEvent(QShowEvent *pEvent) override;
    void hideEvent(QHideEvent *pEvent) override;

private slots:
    void OnSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    // Widens the pop-up, to the left, until every label shows whole.
    void FitLabels();

private:
    // The width at which the widest label shows whole.
    int WidthForLabels() const;

    Ui::UiOnlineDeviceSelectWidget *m_pUi;
    COnlineDeviceWidget *m_pOnlineDeviceWidget;
};

} // namespace BrispCommDialog
