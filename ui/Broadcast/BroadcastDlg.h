#pragma once
// The voice broadcast dialog: the client's devices with a check box each;
// "Ok" starts the broadcast to the checked ones and ends it for the others.
// The Tools menu makes one and keeps it; its retry timer runs between
// openings until OnCloseApp. Results of the broadcast controller arrive on
// its notify thread and are shown on the GUI thread.
#include <vector>

#include <QStandardItemModel>
#include <QTimer>

namespace Widgetry {
class CScrolledText;
}

#include "BroadcastCtrl.h"
#include "ui_BroadcastDlg.h"
#include "widgetry/BaseDialogWithBottom.h"

namespace talvix {
class IBaseAbstractDevice;
}

Q_DECLARE_METATYPE(talvix::BroadcastStateParam)

class CBroadcastDlg : public Widgetry::CBaseDialogWithBottom, public talvix::CBroadcastObserver
{
    Q_OBJECT

public:
    explicit CBroadcastDlg(QWidget *pParent = nullptr);
    ~CBroadcastDlg() override;

    // The controller's notify thread: hands the record to the GUI thread.
    void UpdateBroadcastState(const talvix::BroadcastStateParam &param) override;

    // Test aids: the retry timer and the device table.
    QTimer &GetRetryTimerForTest() { return m_timer; }
    QStandardItemModel *GetModelForTest() const { return m_pModel; }

signals:
    void SignalUpdateBroadcastState(const talvix::BroadcastStateParam &param);

public slots:
    void OnUpdateBroadcastState(const talvix::BroadcastStateParam &param);
    void OnClickOk();
    void OnProcess();
    void OnSetUiStatus();
    void OnCloseApp();
    void OnDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void OnRemoveDevice(const talvix::IBaseAbstractDevice *device);
    void OnUpdate();

protected:
    void showEvent(QShowEvent *pEvent) override;

private:
    void ShowNotice(const QString &text);
    // The same notice for a failure, which the log keeps too.
    void ShowFailure(const QString &text);

    Ui::CBroadcastDlg ui;
    QTimer m_timer;
    QStandardItemModel *m_pModel = nullptr;
    std::vector<talvix::IBaseAbstractDevice *> m_devices; // not owned
    Widgetry::CScrolledText *m_pLeftOut = nullptr; // names the devices the list leaves out, and why
};
