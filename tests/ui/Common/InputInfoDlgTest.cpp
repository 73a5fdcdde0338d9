// The name input dialog: an empty name points at the field, the name it was
// given rejects, another accepts; the keys that confirm do the same.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <functional>

#include <QTimer>
#include <QtTest/QTest>

#include "InputInfoDlg.h"
#include "callrecorder/CallRecorder.h"
#include "widgetry/PushButton.h"

using Talvix::CInputInfoDlg;

namespace {

// Opens the name input dialog, types into its field and checks the dialog's result together with
// the tooltip calls it leaves in the call recorder. A modal case hands its typing and confirming
// to RunModal, which runs them inside the dialog's own event loop and returns once that loop ends.
// The recorder is shared by the whole process, so the fixture empties it around each test and the
// loops empty it again for each case.
QLineEdit *Edit(CInputInfoDlg &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("m_pEditName"));
}

// Runs the dialog modally; the step types and confirms from its own event
// loop. The dialog's result, or -1 when it was still open afterwards.
int RunModal(CInputInfoDlg &dialog, const std::function<void()> &step)
{
    // Queued before exec(), which blocks until the dialog closes, so the step can only run from
    // the nested loop. A step that confirms successfully has already closed the dialog when the
    // visibility check comes.
    QTimer::singleShot(0, &dialog, [&dialog, step] {
        step();
        if (dialog.isVisible())
            dialog.done(-1);
    });
    return dialog.exec();
}

class InputInfoDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { CallRecorder::Clear(); }
    void TearDown() override { CallRecorder::Clear(); }
};

TEST_F(InputInfoDlgTest, IsTheNameDialog)
{
    CInputInfoDlg dialog;
    EXPECT_EQ(dialog.size(), QSize(324, 160));
    // Equal minimum and maximum sizes keep the dialog from being resized.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    // The dialog is not shown in this test, so isVisible() would be false; isVisibleTo() asks
    // whether the button would appear along with it.
    EXPECT_TRUE(dialog.GetCloseBtn()->isVisibleTo(&dialog));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("labelName"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Name:"));
    EXPECT_EQ(label->buddy(), Edit(dialog));
    dialog.SetLabelText(QStringLiteral("Group:"));
    EXPECT_EQ(label->text(), QStringLiteral("Group:"));
    EXPECT_EQ(dialog.focusWidget(), Edit(dialog));
}

TEST_F(InputInfoDlgTest, ConfirmingChecksTheName)
{
    struct Case
    {
        const char *typed;
        int result;
    };
    const Case cases[] = {
        {"", -1},               // stays open
        {"   ", -1},            // blanks only
        {"Gate", QDialog::Rejected}, // the name it was given
        {" Gate ", QDialog::Rejected},
        {"Yard", QDialog::Accepted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        CallRecorder::Clear();
        CInputInfoDlg dialog;
        // The text set here is the one later treated as unchanged: " Gate " also rejects, so
        // blanks around the typed name do not count.
        dialog.SetInputText(QStringLiteral("Gate"));
        const int result = RunModal(dialog, [&] {
            Edit(dialog)->setText(QString::fromLatin1(c.typed));
            QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
        });
        EXPECT_EQ(result, c.result);
        const std::vector<std::string> tips = CallRecorder::Texts("Widgetry");
        if (c.result == -1) {
            // The tip belongs at the field's top left corner in screen coordinates.
            const QPoint corner = Edit(dialog)->mapToGlobal(QPoint(0, 0));
            EXPECT_EQ(tips, std::vector<std::string>{"Widgetry CToolTip::ShowText(\"Input cannot be empty.\", " +
                                                     std::to_string(corner.x()) + ", " +
                                                     std::to_string(corner.y()) + ")"});
        } else {
            EXPECT_TRUE(tips.empty());
        }
    }
}

TEST_F(InputInfoDlgTest, ReturnEnterAndSelectConfirmOnce)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
        SCOPED_TRACE(key);
        for (const char *typed : {"Gate", "Yard", ""}) {
            CallRecorder::Clear();
            CInputInfoDlg dialog;
            dialog.SetInputText(QStringLiteral("Gate"));
            const int result = RunModal(dialog, [&] {
                Edit(dialog)->setText(QString::fromLatin1(typed));
                // As the keyboard sends it (QTest has no text for Select).
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                // sendEvent() delivers the key before it returns, so the dialog has already
                // answered when RunModal looks whether it is still visible.
                QApplication::sendEvent(Edit(dialog), &press);
            });
            const int expected = *typed == '\0' ? -1 : (QString::fromLatin1(typed) == QStringLiteral("Gate")
                                                           ? QDialog::Rejected
                                                           : QDialog::Accepted);
            EXPECT_EQ(result, expected) << typed;
            // Exactly one tip for the empty name shows that the key confirmed once; a key handled
            // both by the field and by the dialog would leave two.
            EXPECT_EQ(CallRecorder::Texts("Widgetry").size(), *typed == '\0' ? 1u : 0u) << typed;
        }
    }
}

TEST_F(InputInfoDlgTest, ANullValidatorIsIgnored)
{
    CInputInfoDlg dialog;
    QIntValidator digits(1, 99);
    dialog.SetValidator(&digits);
    dialog.SetValidator(nullptr);
    EXPECT_EQ(Edit(dialog)->validator(), &digits);
    dialog.SetInputText(QString());
    // The letters are refused, and so is the 3, because 123 would exceed the upper limit of 99;
    // that leaves 12.
    QTest::keyClicks(Edit(dialog), QStringLiteral("a1b2c3"));
    EXPECT_EQ(dialog.GetInputText(), QStringLiteral("12"));
}

} // namespace
