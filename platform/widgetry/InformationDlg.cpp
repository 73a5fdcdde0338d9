#include "widgetry/InformationDlg.h"

#include <deque>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "callrecorder/CallRecorder.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace Widgetry {

namespace {
// How long a notice stays at the lower right.
constexpr int kNoticeMs = 5000;
// The room kept between notices shown at the same time.
constexpr int kNoticeGap = 4;
// The notice's whole text, where it shows shortened.
const char kWholeText[] = "WidgetryWholeText";
// Set on a notice whose whole text is in the log already: told as a
// failure, or shortened once (a notice that waits is fitted at every try).
const char kWholeTextLogged[] = "WidgetryWholeTextLogged";

// GUI thread only, as every notice is.

// Where the notices of that screen go: its available area as it is now;
// the primary screen's when that screen has gone.
QRect NoticeArea(const QPointer<QScreen> &screen)
{
    QScreen *current = !screen.isNull() ? screen.data() : QGuiApplication::primaryScreen();
    return current != nullptr ? current->availableGeometry() : QRect();
}

// The notices open now, and those waiting for room; GUI thread only.
std::vector<QPointer<QWidget>> &OpenNotices()
{
    static auto *notices = new std::vector<QPointer<QWidget>>;
    return *notices;
}
struct Waiting
{
    QPointer<QLabel> notice;
    QPointer<QScreen> screen;
};
std::deque<Waiting> &WaitingNotices()
{
    static auto *notices = new std::deque<Waiting>;
    return *notices;
}

// Where a notice of that size goes in the area: at the lower right, else
// as low as it can stand over the notices open there, else in a column to
// their left; never over one of them, so that every notice of a burst can
// be read. False when the area has no room left for it.
bool FreePlace(const QSize &size, const QRect &area, QPoint &place)
{
    std::vector<QRect> taken;
    auto &open = OpenNotices();
    for (auto it = open.begin(); it != open.end();) {
        if (it->isNull()) {
            it = open.erase(it);
            continue;
        }
        if ((*it)->isVisible())
            taken.push_back((*it)->geometry().adjusted(-kNoticeGap, -kNoticeGap, kNoticeGap, kNoticeGap));
        ++it;
    }
    std::vector<int> lefts{area.right() + 1 - size.width()};
    std::vector<int> tops{area.bottom() + 1 - size.height()};
    for (const QRect &rect : taken) {
        lefts.push_back(rect.left() - size.width());
        tops.push_back(rect.top() - size.height());
    }
    bool found = false;
    for (int left : lefts) {
        for (int top : tops) {
            const QRect candidate(QPoint(left, top), size);
            if (!area.contains(candidate))
                continue;
            bool free = true;
            for (const QRect &rect : taken)
                free = free && !rect.intersects(candidate);
            // The rightmost column first, and in it the lowest place.
            if (free && (!found || left > place.x() || (left == place.x() && top > place.y()))) {
                place = candidate.topLeft();
                found = true;
            }
        }
    }
    // Larger than the area itself: at its top left corner, its start in sight.
    if (!found && taken.empty()) {
        place = QPoint(qMax(area.left(), lefts.front()), area.top());
        found = true;
    }
    return found;
}

// A notice taller than the area shows the lines that fit, and how many
// more there are; the whole text goes to the log, once. A single line still
// too tall is cut at the area's height, its text from the top. The height
// is the text's at the notice's width: Qt's fitted size of a window stops
// at two thirds of the screen and would cut the text unseen.
void FitIntoArea(QLabel *notice, const QRect &area)
{
    const QString whole = notice->property(kWholeText).toString();
    notice->setText(whole);
    notice->adjustSize();
    const int width = area.isEmpty() ? notice->width() : qMin(notice->width(), area.width());
    const auto fit = [notice, width] { notice->resize(width, notice->heightForWidth(width)); };
    fit();
    if (area.isEmpty() || notice->height() <= area.height())
        return;
    const QStringList lines = whole.split(QLatin1Char('\n'));
    for (int kept = lines.size() - 1; kept > 0 && notice->height() > area.height(); --kept) {
        notice->setText(QStringList(lines.mid(0, kept)).join(QLatin1Char('\n')) + QLatin1Char('\n') +
                        QCoreApplication::translate("Widgetry", "... and %n more", nullptr, lines.size() - kept));
        fit();
    }
    if (notice->height() > area.height()) {
        notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        notice->resize(width, area.height());
    }
    if (notice->property(kWholeTextLogged).toBool())
        return;
    notice->setProperty(kWholeTextLogged, true);
    for (const std::string &line :
         Zezoz::LogTextLines("A notice too long for the screen, shown shortened: ", whole.toUtf8().toStdString()))
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->Info(
            "Widgetry.CInformationDlg", line,
            ZEZOZ_LOCATION("platform/widgetry/InformationDlg",
                           "void Widgetry::CInformationDlg::ShowInformationAtScreenRightBottom(const QString &,QWidget "
                           "*,bool,bool,bool)"));
}

void ShowWaitingNotices();

// Shows the notice where there is room for it on the screen's area as it
// is now, for its time; false, and nothing shown, when there is none.
bool ShowInPlace(QLabel *notice, const QPointer<QScreen> &screen)
{
    const QRect area = NoticeArea(screen);
    FitIntoArea(notice, area);
    QPoint place;
    if (!FreePlace(notice->size(), area, place))
        return false;
    notice->move(place);
    OpenNotices().emplace_back(notice);
    // Its time runs from its show; a child of the notice, it goes with it.
    auto *time = new QTimer(notice);
    time->setObjectName(QStringLiteral("WidgetryNoticeTime"));
    time->setSingleShot(true);
    QObject::connect(time, &QTimer::timeout, notice, &QWidget::close);
    time->start(kNoticeMs);
    notice->show();
    // Its room goes to a notice that waits for it.
    QObject::connect(notice, &QObject::destroyed, QCoreApplication::instance(),
                     [] { QTimer::singleShot(0, QCoreApplication::instance(), ShowWaitingNotices); });
    return true;
}

// The notices that waited for room, in the order they came, while there is
// room for the first of them.
void ShowWaitingNotices()
{
    auto &waiting = WaitingNotices();
    while (!waiting.empty()) {
        if (!waiting.front().notice.isNull() && !ShowInPlace(waiting.front().notice, waiting.front().screen))
            return;
        waiting.pop_front();
    }
}

// The call as the call recorder keeps it.
void RecordNotice(const QString &strText, QWidget *pParent, bool bFlag1, bool bFlag2, bool bFlag3)
{
    CallRecorder::Record(
        "Widgetry", "CInformationDlg::ShowInformationAtScreenRightBottom",
        CallRecorder::Quote(strText.toStdString()) + ", " +
            (pParent != nullptr ? CallRecorder::Quote(pParent->objectName().toStdString())
                                : std::string("null")) +
            (bFlag1 ? ", true" : ", false") + (bFlag2 ? ", true" : ", false") +
            (bFlag3 ? ", true" : ", false"));
}

} // namespace

void CInformationDlg::ShowInformationAtScreenRightBottom(const QString &strText, QWidget *pParent,
                                                         bool bFlag1, bool bFlag2, bool bFlag3)
{
    RecordNotice(strText, pParent, bFlag1, bFlag2, bFlag3);
    PopUpAtScreenRightBottom(strText, pParent);
}

void CInformationDlg::ShowFailureAtScreenRightBottom(const QString &strText, QWidget *pParent)
{
    LogToldFailure(strText);
    RecordNotice(strText, pParent, false, false, false);
    PopUpAtScreenRightBottom(strText, pParent, true);
}

void CInformationDlg::LogToldFailure(const QString &strText)
{
    for (const std::string &line :
         Zezoz::LogTextLines("The operator is told of a failure: ", strText.toUtf8().toStdString()))
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
            "Widgetry.CInformationDlg", line,
            ZEZOZ_LOCATION("platform/widgetry/InformationDlg",
                           "void Widgetry::CInformationDlg::LogToldFailure(const QString &)"));
}

QWidget *CInformationDlg::PopUpAtScreenRightBottom(const QString &strText, QWidget *pParent, bool bLogged)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    const QPointer<QScreen> screen = pParent != nullptr ? pParent->screen() : QGuiApplication::primaryScreen();
    if (screen.isNull())
        return nullptr;
    auto *notice = new QLabel(strText);
    notice->setProperty(kWholeText, strText);
    notice->setProperty(kWholeTextLogged, bLogged);
    notice->setObjectName(QStringLiteral("WidgetryNotice"));
    // It lies over whatever the screen's corner holds (on a small screen the
    // very buttons it speaks of): the pointer passes through it to them.
    notice->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput);
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    notice->setWordWrap(true);
    notice->setMargin(12);
    notice->setMinimumWidth(240);
    notice->adjustSize();
    // A screen full of notices: this one waits for room, and then has its
    // whole time, placed on the screen as it is then. Those that waited go
    // first (a closed one waits no more).
    ShowWaitingNotices();
    if (!WaitingNotices().empty() || !ShowInPlace(notice, screen))
        WaitingNotices().push_back({notice, screen});
    // A notice still open when the program quits goes with the event loop.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, notice, &QObject::deleteLater);
    return notice;
}

} // namespace Widgetry
