// The pager bar: page state shown after SetPageInfo and each button, and
// typed pages taken only when the edit's rule accepts them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "EventBound.h"
#include "PageController.h"
#include "widgetry/IntValidator.h"
#include "widgetry/Label.h"

using Talvix::CPageController;

namespace {

// Drives the pager through its child widgets, found by object name, and watches its signals. A
// fresh pager is built for each test, so no page state carries over.
class PageControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_pager, talvix::test::kEventBoundMs));
    }

    // The child must match both the type and the name. A missing one is reported by name, but the
    // null pointer is still returned and the callers use it at once.
    template <class T>
    T *Child(const char *name)
    {
        auto *child = m_pager.findChild<T *>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QString PageText() { return Child<QLabel>("pPageLabel")->text(); }
    // Home, Previous, Next, Last: which are enabled.
    std::vector<bool> Enabled()
    {
        std::vector<bool> enabled;
        for (const char *name : {"pHomePageBtn", "pPreviousBtn", "pNextBtn", "pLastPageBtn"})
            enabled.push_back(Child<QPushButton>(name)->isEnabled());
        return enabled;
    }
    // Types the text key by key so that it passes through the edit's validator, which setText
    // would bypass, then clicks the jump button. The edit is cleared first so that digits don't
    // join the old ones.
    void Jump(const QString &typed)
    {
        QLineEdit *edit = Child<QLineEdit>("pPageEdit");
        edit->clear();
        QTest::keyClicks(edit, typed);
        QTest::mouseClick(Child<QPushButton>("pJumpBtn"), Qt::LeftButton);
    }

    CPageController m_pager;
};

TEST_F(PageControllerTest, FormShowsItsLabelsWithTheirPunctuation)
{
    EXPECT_EQ(Child<Widgetry::CLabel>("Widgetry__CLabel_3")->text(), QStringLiteral("Total:"));
    EXPECT_EQ(Child<Widgetry::CLabel>("Widgetry__CLabel")->text(), QStringLiteral("Page:"));
    EXPECT_EQ(m_pager.height(), 30);
    EXPECT_EQ(Child<QPushButton>("pNextBtn")->toolTip(), QStringLiteral("Next"));
    EXPECT_EQ(Child<QPushButton>("pNextBtn")->size(), QSize(24, 24));
    EXPECT_FALSE(Child<QPushButton>("pNextBtn")->icon().isNull());
}

TEST_F(PageControllerTest, NoPagesShowOneOfOneWithEveryButtonOff)
{
    // Created before SetPageInfo so that it catches the signal from that call. The signature in
    // the macro selects the overload with the page number.
    QSignalSpy page(&m_pager, SIGNAL(SignalPageChanged(uint)));
    m_pager.SetPageInfo(0, 0);
    EXPECT_EQ(PageText(), QStringLiteral("1/1"));
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(Child<QLabel>("pSumLabel")->text(), QStringLiteral("0"));
    auto *rule = qobject_cast<const Widgetry::CIntValidator *>(Child<QLineEdit>("pPageEdit")->validator());
    ASSERT_NE(rule, nullptr);
    // With no pages the range runs from 1 to 0 and is empty, so no number can be accepted. That is
    // why typing 1 below changes nothing and sends no second signal.
    EXPECT_EQ(rule->bottom(), 1);
    EXPECT_EQ(rule->top(), 0);
    ASSERT_EQ(page.count(), 1);
    EXPECT_EQ(page.at(0).at(0).toUInt(), 1u);
    Jump(QStringLiteral("1"));
    EXPECT_EQ(PageText(), QStringLiteral("1/1"));
    EXPECT_EQ(page.count(), 1);
}

TEST_F(PageControllerTest, ButtonsMoveThroughThePages)
{
    // Called before the spy exists, so the signal it sends isn't among the pages collected at the
    // end.
    m_pager.SetPageInfo(5, 42);
    EXPECT_EQ(Child<QLabel>("pSumLabel")->text(), QStringLiteral("42"));
    EXPECT_EQ(PageText(), QStringLiteral("1/5"));
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, true, true}));
    QSignalSpy page(&m_pager, SIGNAL(SignalPageChanged(uint)));
    struct Step
    {
        const char *button;
        QString shown;
        std::vector<bool> enabled;
    };
    // Each step starts from the page the one before it left: 1 to 2, to 5, to 4, and back to 1.
    // Home and Previous are off only on the first page, Next and Last only on the last.
    const Step steps[] = {
        {"pNextBtn", QStringLiteral("2/5"), {true, true, true, true}},
        {"pLastPageBtn", QStringLiteral("5/5"), {true, true, false, false}},
        {"pPreviousBtn", QStringLiteral("4/5"), {true, true, true, true}},
        {"pHomePageBtn", QStringLiteral("1/5"), {false, false, true, true}},
    };
    std::vector<uint> pages;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.button);
        QTest::mouseClick(Child<QPushButton>(s.button), Qt::LeftButton);
        EXPECT_EQ(PageText(), s.shown);
        EXPECT_EQ(Enabled(), s.enabled);
    }
    // Each spy entry is the argument list of one signal, so a button that sent two signals or none
    // would change the list.
    for (const auto &args : page)
        pages.push_back(args.at(0).toUInt());
    EXPECT_EQ(pages, (std::vector<uint>{2, 5, 4, 1}));
}

TEST_F(PageControllerTest, TypedPagesInRangeAreTaken)
{
    m_pager.SetPageInfo(5, 42);
    // The two signals share a name and differ only in their arguments, so each needs a spy of its
    // own. One accepted jump sends each of them once.
    QSignalSpy refresh(&m_pager, SIGNAL(SignalPageChanged()));
    QSignalSpy page(&m_pager, SIGNAL(SignalPageChanged(uint)));
    Jump(QStringLiteral("3"));
    EXPECT_EQ(PageText(), QStringLiteral("3/5"));
    ASSERT_EQ(page.count(), 1);
    EXPECT_EQ(page.at(0).at(0).toUInt(), 3u);

    // The same page again, and pages the rule lets stand but does not
    // accept, by "Go" and by Return: nothing.
    struct Case
    {
        QString typed;
        bool returnKey;
    };
    // With page 3 of 5 showing, 3 is no change, 0 lies below the range, and 6 and 9 lie above it.
    const Case cases[] = {{QStringLiteral("3"), false}, {QStringLiteral("3"), true}, {QStringLiteral("0"), false},
                          {QStringLiteral("9"), false}, {QStringLiteral("9"), true}, {QStringLiteral("6"), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QLineEdit *edit = Child<QLineEdit>("pPageEdit");
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        // Makes sure that the text reached the edit, so the refusal checked below comes from the
        // jump and not from keys that were dropped while typing.
        ASSERT_EQ(edit->text(), c.typed) << "the rule lets it stand";
        if (c.returnKey)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::mouseClick(Child<QPushButton>("pJumpBtn"), Qt::LeftButton);
        EXPECT_EQ(PageText(), QStringLiteral("3/5"));
        // Both counts still stand at 1 from the first jump to page 3, as the spies add up over the
        // whole test.
        EXPECT_EQ(refresh.count(), 1);
        EXPECT_EQ(page.count(), 1);
    }

    Child<QLineEdit>("pPageEdit")->clear();
    QTest::keyClick(Child<QLineEdit>("pPageEdit"), Qt::Key_Return);
    EXPECT_EQ(page.count(), 1) << "an empty edit";
    // The top of the range is itself accepted, and the pager still takes a valid page after all
    // the refusals.
    Jump(QStringLiteral("5"));
    EXPECT_EQ(PageText(), QStringLiteral("5/5"));
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false, false}));
}

TEST_F(PageControllerTest, SignalsAndSlotsKeepTheirOrder)
{
    const QMetaObject *meta = m_pager.metaObject();
    QStringList methods;
    // Starting at methodOffset leaves out the methods inherited from the base classes. Qt lists
    // signals before slots, each in the order of declaration, so adding, renaming or moving one in
    // the class changes this list.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        methods << QString::fromLatin1(meta->method(i).methodSignature());
    EXPECT_EQ(methods, (QStringList{QStringLiteral("SignalPageChanged()"), QStringLiteral("SignalPageChanged(uint)"),
                                    QStringLiteral("OnHomePageClicked()"), QStringLiteral("OnPreviousBtnClicked()"),
                                    QStringLiteral("OnNextBtnClicked()"), QStringLiteral("OnLastPageBtnClicked()"),
                                    QStringLiteral("OnJump()"), QStringLiteral("OnCurrentPageChanged()")}));
}

} // namespace
