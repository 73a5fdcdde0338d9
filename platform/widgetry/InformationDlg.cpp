#include "widgetry/InformationDlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "callrecorder/CallRecorder.h"

namespace Widgetry {

namespace {
// How long a notice stays at the lower right.
constexpr int kNoticeMs = 5000;
} // namespace

void CInformationDlg::ShowInformationAtScreenRightBottom(const QString &strText, QWidget *pParent,
                                                         bool bFlag1, bool bFlag2, bool bFlag3)
{
    CallRecorder::Record(
        "Widgetry", "CInformationDlg::ShowInformationAtScreenRightBottom",
        CallRecorder::Quote(strText.toStdString()) + ", " +
            (pParent != nullptr ? CallRecorder::Quote(pParent->objectName().toStdString())
                                : std::string("null")) +
            (bFlag1 ? ", true" : ", false") + (bFlag2 ? ", true" : ", false") +
            (bFlag3 ? ", true" : ", false"));
    PopUpAtScreenRightBottom(strText, pParent);
}

QWidget *CInformationDlg::PopUpAtScreenRightBottom(const QString &strText, QWidget *pParent)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    QScreen *screen = pParent != nullptr ? pParent->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return nullptr;
    auto *notice = new QLabel(strText);
    notice->setObjectName(QStringLiteral("WidgetryNotice"));
    notice->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    notice->setWordWrap(true);
    notice->setMargin(12);
    notice->setMinimumWidth(240);
    notice->adjustSize();
    const QRect area = screen->availableGeometry();
    notice->move(area.right() + 1 - notice->width(), area.bottom() + 1 - notice->height());
    notice->show();
    QTimer::singleShot(kNoticeMs, notice, &QWidget::close);
    // A notice still open when the program quits goes with the event loop.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, notice, &QObject::deleteLater);
    return notice;
}

} // namespace Widgetry
