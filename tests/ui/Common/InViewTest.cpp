// Tab through a page as it is read: whatever order its widgets were made
// in, a column of buttons beside a form before the form, the form line by
// line, each line from the left, the step's buttons at its foot last, and
// only then the rest of the window.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "EventBound.h"
#include "InView.h"

TEST(InViewTest, TabGoesThroughAPageAsItIsReadBeforeItLeavesIt)
{
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    auto *page = new QWidget;
    outer->addWidget(page);
    // Made last in the window, Tab would come to it first from the page's
    // foot; made first, it would come between.
    auto *strip = new QPushButton(QStringLiteral("Strip"));
    outer->insertWidget(0, strip);

    auto *pageLayout = new QVBoxLayout(page);
    auto *foot = new QHBoxLayout;
    auto *back = new QPushButton(QStringLiteral("Back"));
    auto *next = new QPushButton(QStringLiteral("Next"));
    foot->addWidget(back);
    foot->addWidget(next);
    auto *body = new QHBoxLayout;
    auto *form = new QWidget;
    auto *grid = new QGridLayout(form);
    auto *third = new QLineEdit;
    auto *beside = new QCheckBox(QStringLiteral("Beside the second"));
    auto *second = new QLineEdit;
    auto *first = new QLineEdit;
    grid->addWidget(third, 2, 0);
    grid->addWidget(second, 1, 0);
    grid->addWidget(beside, 1, 1);
    grid->addWidget(first, 0, 0);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    auto *system = new QPushButton(QStringLiteral("System"));
    auto *device = new QPushButton(QStringLiteral("Device"));
    columnLayout->addWidget(device);
    columnLayout->addWidget(system);
    columnLayout->addStretch();
    body->addWidget(column);
    body->addWidget(form, 1);
    pageLayout->addLayout(body);
    pageLayout->addLayout(foot);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, talvix::test::kEventBoundMs));

    const std::unique_ptr<QObject> follower = Talvix::FollowTheFocusIntoView();
    Talvix::TabThroughAsRead(page);
    QList<QWidget *> read{device, system, first, second, beside, third, back, next, strip};
    EXPECT_EQ(read, Talvix::TabStopsAsRead(page) << strip);
    const auto round = [&read] {
        read.front()->setFocus(Qt::TabFocusReason);
        for (int i = 1; i < read.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(read[i]->hasFocus())
                << "stop " << i << ": " << QApplication::focusWidget()->metaObject()->className();
        }
    };
    round();
    // A field put in at the top of the form later takes its place there.
    auto *added = new QLineEdit;
    grid->addWidget(added, 0, 1);
    added->show();
    QCoreApplication::processEvents();
    read.insert(3, added);
    SCOPED_TRACE("a field put in");
    round();
}
