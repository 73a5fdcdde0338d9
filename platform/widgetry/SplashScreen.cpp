/*
 * Hands a message to the call recorder, then to Qt's splash screen.
 */
#include "widgetry/SplashScreen.h"

#include "callrecorder/CallRecorder.h"

namespace Widgetry {

CSplashScreen::CSplashScreen(const QPixmap &pixmap, Qt::WindowFlags flags)
    : QSplashScreen(pixmap, flags)
{
}

void CSplashScreen::SetMessageInfo(const QString &strText, int nAlignment, const QColor &color)
{
    // The text alone is recorded; alignment and colour are not.
    CallRecorder::Record("Widgetry", "CSplashScreen::SetMessageInfo",
                         CallRecorder::Quote(strText.toStdString()));
    showMessage(strText, nAlignment, color);
}

} // namespace Widgetry
