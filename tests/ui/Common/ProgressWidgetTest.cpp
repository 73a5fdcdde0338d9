// The progress panel: a random value from low up to high, exactly low for
// equal or reversed bounds, any pair of ints taken.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include <QProgressBar>

#include "ProgressWidget.h"

using Talvix::CProgressWidget;

namespace {

// The lookup goes by object name, so a renamed bar gives null here. The first test asserts that it
// is not null; the later ones dereference the result directly.
QProgressBar *Bar(CProgressWidget &panel)
{
    return panel.findChild<QProgressBar *>(QStringLiteral("progressBar"));
}

TEST(ProgressWidgetTest, IsAFramelessPanelOfFixedSize)
{
    CProgressWidget panel;
    EXPECT_EQ(panel.size(), QSize(455, 320));
    // Equal minimum and maximum sizes are what keep a layout or a user from resizing the panel.
    EXPECT_EQ(panel.minimumSize(), panel.maximumSize());
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    ASSERT_NE(Bar(panel), nullptr);
    EXPECT_EQ(Bar(panel)->value(), 24);
    EXPECT_EQ(Bar(panel)->maximumWidth(), 400);
}

TEST(ProgressWidgetTest, EqualOrReversedBoundsGiveExactlyLow)
{
    CProgressWidget panel;
    // With 70 down to 30 the answer is 70, and with 100 down to -5 it is 100: the first argument
    // wins and nothing is swapped.
    for (auto bounds : {std::pair<int, int>{40, 40}, {70, 30}, {0, 0}, {100, -5}}) {
        panel.SetProgressRange(bounds.first, bounds.second);
        EXPECT_EQ(Bar(panel)->value(), bounds.first) << bounds.first << ", " << bounds.second;
    }
}

TEST(ProgressWidgetTest, ValuesLieFromLowUpToHigh)
{
    CProgressWidget panel;
    struct Range
    {
        int low;
        int high;
    };
    for (const Range r : {Range{10, 13}, Range{0, 100}, Range{99, 100}, Range{50, 51}}) {
        std::set<int> seen;
        for (int i = 0; i < 200; ++i) {
            panel.SetProgressRange(r.low, r.high);
            const int value = Bar(panel)->value();
            // The upper bound is exclusive, so 99 to 100 can give nothing but 99.
            ASSERT_GE(value, r.low);
            ASSERT_LT(value, r.high);
            seen.insert(value);
        }
        // From 10 to 13 there are three possible values, 10, 11 and 12, so 200 equal draws would
        // mean a stuck value. The ranges one wide have a single answer and are left out.
        if (r.high - r.low >= 3) {
            EXPECT_GE(seen.size(), 2u) << "the value varies";
        }
    }
}

TEST(ProgressWidgetTest, TakesAnyPairOfInts)
{
    // Widened so that the bar shows every value it is given.
    CProgressWidget panel;
    Bar(panel)->setRange(INT_MIN, INT_MAX);
    struct Range
    {
        int low;
        int high;
    };
    // The first range spans 4294967295 and the next two 2147483648, all past INT_MAX, so a plain
    // int subtraction of the bounds would overflow. The last two hold a single value at either end
    // of int.
    for (const Range r : {Range{INT_MIN, INT_MAX}, Range{-1, INT_MAX}, Range{INT_MIN, 0}, Range{INT_MIN, INT_MIN + 1},
                          Range{INT_MAX - 1, INT_MAX}}) {
        for (int i = 0; i < 100; ++i) {
            panel.SetProgressRange(r.low, r.high);
            const int value = Bar(panel)->value();
            ASSERT_GE(value, r.low);
            ASSERT_LT(value, r.high);
        }
    }
    panel.SetProgressRange(INT_MAX, INT_MIN);
    EXPECT_EQ(Bar(panel)->value(), INT_MAX);
}

} // namespace
