#pragma once
// Tab pressed round a window from one of its controls, by keys alone: the
// stops it reaches once round, and the control it stays in (a trap).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>

namespace talvix {
namespace test {

struct TabRound
{
    std::vector<QWidget *> stops;  // where Tab put the focus, in turn
    QWidget *stayedIn = nullptr;   // a control Tab did not leave
    bool cameBack = false;         // the round ended on the start

    bool Reached(const QWidget *control) const
    {
        return std::any_of(stops.begin(), stops.end(),
                           [control](const QWidget *w) { return w == control || control->isAncestorOf(w); });
    }
};

// From start (given the focus), Tab until the focus comes back to it, stays
// where it was, or bound presses have gone.
inline TabRound TabRoundFrom(QWidget *start, int bound = 100)
{
    TabRound round;
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < bound; ++i) {
        QWidget *before = QApplication::focusWidget();
        QTest::keyClick(before != nullptr ? before : start->window(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (now == start) {
            round.cameBack = true;
            break;
        }
        if (now == before || (!round.stops.empty() && std::count(round.stops.begin(), round.stops.end(), now) > 0)) {
            round.stayedIn = now;
            break;
        }
        round.stops.push_back(now);
    }
    return round;
}

// Tab from start goes round the window and back to it, reaching each of the
// named controls on its way, staying in none.
inline ::testing::AssertionResult TabGoesRoundThrough(QWidget *start,
                                                      const std::vector<std::pair<const QWidget *, const char *>> &controls)
{
    const TabRound round = TabRoundFrom(start);
    std::string faults;
    if (round.stayedIn != nullptr)
        faults += std::string("Tab stays in ") + round.stayedIn->metaObject()->className() + " " +
                  round.stayedIn->objectName().toStdString() + "; ";
    else if (!round.cameBack)
        faults += "Tab never comes back round; ";
    for (const auto &control : controls)
        if (!round.Reached(control.first))
            faults += std::string(control.second) + " is not reached; ";
    if (faults.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults;
}

} // namespace test
} // namespace talvix
