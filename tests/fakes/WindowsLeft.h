#pragma once
// What a widget test leaves on the screen. The program's notices close on
// their own timers, seconds after a test has ended: CloseNotices closes
// them at once (and those still waiting for room), as their timers would,
// so that no later test meets them (every widget test's process does so
// after each test, with the tool tips: CloseTransientWindows); CNoticesKeptOpen keeps them from closing
// while a test looks at them. WindowsLeft names every top-level window
// still shown: a test leaves none.
#include <QApplication>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace talvix {
namespace test {

inline bool IsNotice(const QWidget *widget)
{
    return widget->objectName() == QLatin1String("ViewBrokerNotice") ||
           widget->objectName() == QLatin1String("WidgetryNotice");
}

inline void CloseNotices()
{
    QList<QPointer<QWidget>> notices;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (IsNotice(widget))
            notices.append(widget);
    for (const QPointer<QWidget> &notice : notices)
        delete notice.data();
}

// What the program closes on timers of its own (its notices, a tool tip)
// goes now, as those timers would take it, and what a notice's leaving asks
// of the application (to show one that waited for room) runs now: no later
// test meets any of it.
inline void CloseTransientWindows()
{
    CloseNotices();
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel"))
            widget->hide();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

// While it lives, no notice closes by its time: a test looks at the
// notices it made however slowly the machine runs, and closes them itself
// (CloseNotices). Each notice's time is stopped as it shows.
class CNoticesKeptOpen : public QObject
{
public:
    CNoticesKeptOpen() { QApplication::instance()->installEventFilter(this); }
    ~CNoticesKeptOpen() override { QApplication::instance()->removeEventFilter(this); }
    CNoticesKeptOpen(const CNoticesKeptOpen &) = delete;
    CNoticesKeptOpen &operator=(const CNoticesKeptOpen &) = delete;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && widget != nullptr && IsNotice(widget)) {
            for (QTimer *time : widget->findChildren<QTimer *>(QStringLiteral("WidgetryNoticeTime")))
                time->stop();
        }
        return false;
    }
};

// Each as its class, its object name and, for a label, its text.
inline QStringList WindowsLeft()
{
    QStringList left;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        QString name = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
        if (auto *label = qobject_cast<QLabel *>(widget))
            name += QLatin1String(": ") + label->text();
        left << name;
    }
    return left;
}

} // namespace test
} // namespace talvix
