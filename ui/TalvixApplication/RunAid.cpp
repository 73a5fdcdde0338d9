/*
 * Lets a window show itself once, then reports and closes it without an operator.
 * CloseAfterFirstPaint() attaches a watcher whose event filter sees the first paint; a zero timer
 * then leads to Record(), which prints the text and calls the close function. g_bRecorded is
 * shared by all watchers, so only the first window to get there writes the files.
 */
#include "RunAid.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "StartUpLog.h"

namespace Talvix {

namespace {

#define kSource "ui/TalvixApplication/RunAid"
#define kSignature \
    "void Talvix::CRunAid::CloseAfterFirstPaint(QWidget *,const std::function<QString()> &,const std::function<void()> &)"

// The first window of the run has been recorded (GUI thread only).
bool g_bRecorded = false;

// Waits for the window's first paint, then records it (the first of the
// run only) and closes it.
class CFirstPaintWatcher : public QObject
{
public:
    CFirstPaintWatcher(QWidget *window, QString folder, std::function<QString()> text, std::function<void()> close)
        : QObject(window), m_window(window), m_folder(std::move(folder)), m_text(std::move(text)),
          m_close(std::move(close))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After the paint has reached the screen.
            QTimer::singleShot(0, this, [this] { Record(); });
        }
        // False lets the paint event go on to the window, which must still draw itself.
        return false;
    }

private:
    void Record()
    {
        if (m_window.isNull())
            return;
        const QString text = m_text();
        if (!g_bRecorded) {
            // Set before the write, so a failed write is not tried again with a later window.
            g_bRecorded = true;
            Write(text);
        }
        std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
        std::fflush(stdout);
        if (m_close)
            m_close();
        else
            QCoreApplication::quit();
    }

    void Write(const QString &text)
    {
        QDir().mkpath(m_folder);
        // grabWindow(0) takes the whole screen; where that yields nothing, the window alone is
        // rendered.
        QScreen *screen = m_window->screen();
        QPixmap picture = screen != nullptr ? screen->grabWindow(0) : QPixmap();
        if (picture.isNull())
            picture = m_window->grab();
        const QString png = QDir(m_folder).filePath(QStringLiteral("started.png"));
        const QString txt = QDir(m_folder).filePath(QStringLiteral("started.txt"));
        bool ok = picture.save(png, "PNG");
        QSaveFile file(txt);
        // ok stands last, so the text file is written even when the picture failed, while either
        // failure is still logged. QSaveFile puts the file in place only at commit().
        ok = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8() + '\n') >= 0 && file.commit() && ok;
        if (!ok)
            StartUpError(Zezoz::FormatLogText("Failed to write the start-up record in [%s].",
                                              m_folder.toUtf8().constData()),
                         ZEZOZ_LOCATION(kSource, kSignature));
    }

    QPointer<QWidget> m_window;
    QString m_folder;
    std::function<QString()> m_text;
    std::function<void()> m_close;
    bool m_seen = false;
};

} // namespace

void CRunAid::CloseAfterFirstPaint(QWidget *pWindow, const std::function<QString()> &text,
                                   const std::function<void()> &close)
{
    const QString folder = qEnvironmentVariable(kQuitAfterStartVariable);
    if (folder.isEmpty() || pWindow == nullptr)
        return;
    // The window owns the watcher as its parent, so nothing here deletes it, and a window
    // destroyed early takes the pending timer call with it.
    new CFirstPaintWatcher(pWindow, folder, text, close);
}

} // namespace Talvix
