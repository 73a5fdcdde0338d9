#pragma once
// The toolkit's splash screen. Every message set on it is written to the
// call recorder, so tests can read what the user saw and in which order.
#include <QColor>
#include <QSplashScreen>

namespace Widgetry {

class CSplashScreen : public QSplashScreen
{
public:
    explicit CSplashScreen(const QPixmap &pixmap, Qt::WindowFlags flags = Qt::WindowFlags());

    // Shows text on the picture with that alignment and colour.
    void SetMessageInfo(const QString &strText, int nAlignment = Qt::AlignCenter,
                        const QColor &color = Qt::black);
    QString GetMessageInfo() const { return message(); }
};

} // namespace Widgetry
