// The device wizard's shared helpers: the unsigned decimal text of a 32-bit
// value, and the label that reports left-button presses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "IntToStdString.h"
#include "LabelWithClickedSignal.h"

namespace {

TEST(IntToStdStringTest, UnsignedDecimalWithoutSignOrSeparators)
{
    struct Case
    {
        unsigned int value;
        const char *text;
    } cases[] = {{0u, "0"},
                 {7u, "7"},
                 {1234567u, "1234567"},
                 {2147483648u, "2147483648"},
                 {4294967295u, "4294967295"}};
    for (const Case &c : cases)
        EXPECT_EQ(IntToStdString(c.value), c.text);
    // A camera ID of all bits set reads as unsigned, not as -1.
    const int minusOne = -1;
    EXPECT_EQ(IntToStdString(static_cast<unsigned int>(minusOne)), "4294967295");
}

// Counts the presses that reach it, passed on by its child label.
class CPressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

void Press(QWidget *target, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(2, 2), target->mapToGlobal(QPoint(2, 2)),
                      button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(LabelWithClickedSignalTest, LeftPressEmitsClickedAfterTheLabelsOwnHandling)
{
    CPressCounter parent;
    auto *label = new DeviceWizzard::CLabelWithClickedSignal(&parent);
    label->setText("Activate");
    EXPECT_EQ(label->parentWidget(), &parent);
    EXPECT_EQ(label->text(), "Activate");
    int clicks = 0;
    QObject::connect(label, &DeviceWizzard::CLabelWithClickedSignal::clicked, [&] { ++clicks; });

    struct Case
    {
        Qt::MouseButton button;
        int clicks;
    } cases[] = {
        {Qt::LeftButton, 1}, {Qt::RightButton, 1}, {Qt::MiddleButton, 1}, {Qt::LeftButton, 2}};
    int presses = 0;
    for (const Case &c : cases) {
        Press(label, c.button);
        EXPECT_EQ(clicks, c.clicks);
        // A plain label's own handling passes the press on to its parent.
        EXPECT_EQ(parent.presses, ++presses);
    }
}

} // namespace
