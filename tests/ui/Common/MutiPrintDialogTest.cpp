// The "Print Capture" dialog: the document it builds, which cells the
// operator can change, and printing through the toolkit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QTimer>
#include <QtTest/QTest>

#include "EventBound.h"
#include "MutiPrintDialog.h"
#include "callrecorder/CallRecorder.h"
#include "widgetry/PrintManager.h"
#include "widgetry/PushButton.h"
#include "widgetry/TextEdit.h"

namespace {

// Zero-based table coordinates as QTextTable::cellAt takes them. Row 0 is the title and picture i
// fills rows 4 * i + 1 to 4 * i + 4, so the second picture's description is {7, 1}.
struct Cell
{
    int row;
    int column;
};

// Each test gets a fresh fixture with its own temporary directory, while the call recorder and the
// PDF path are static state shared by the whole process. SetUp and TearDown therefore reset that
// state, so counts in one test don't include another test's calls.
class MutiPrintDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test goes on to write pictures into a
        // directory that was never created.
        ASSERT_TRUE(m_dir.isValid());
        CallRecorder::Clear();
    }
    void TearDown() override
    {
        // The printing test points this static path into m_dir, which is deleted with the fixture.
        // Resetting it keeps a path into a removed directory from reaching a later test.
        Widgetry::CPrintManager::SetPdfFileForTest(QString());
        CallRecorder::Clear();
    }

    // A red picture file of our own.
    QString Picture(const QString &name)
    {
        QImage image(100, 80, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = m_dir.filePath(name);
        // An ASSERT macro can't be used in a function that returns a value, so a failed save is
        // reported and the path is still returned.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Finds the edit by type and object name together, so renaming the object breaks every test
    // that goes through here. The callers use the pointer without a null check.
    static Widgetry::CTextEdit *Edit(CMutiPrintDialog &dialog)
    {
        return dialog.findChild<Widgetry::CTextEdit *>(QStringLiteral("m_pTextEdit"));
    }

    // Takes the first child frame of the document's root frame and returns null when there is none
    // or when it isn't a table. The document owns the table, so fetch it again after building a
    // new document.
    static QTextTable *Table(CMutiPrintDialog &dialog)
    {
        const auto frames = Edit(dialog)->document()->rootFrame()->childFrames();
        return frames.isEmpty() ? nullptr : qobject_cast<QTextTable *>(frames.first());
    }

    // Selects from the cell's first to its last cursor position and returns that text. An image
    // counts as one object replacement character, so a picture's cell doesn't read as empty.
    static QString CellText(QTextTable *table, int row, int column)
    {
        const QTextTableCell cell = table->cellAt(row, column);
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cursor.selectedText();
    }

    // Every cell's text, row by row.
    static QStringList AllCells(CMutiPrintDialog &dialog)
    {
        QTextTable *table = Table(dialog);
        // A one-entry marker list makes a comparison fail with a readable message instead of
        // crashing on a null table.
        if (table == nullptr)
            return {QStringLiteral("(no table)")};
        QStringList texts;
        // With two columns, cell (r, c) lands at index r * 2 + c. The title spans both columns and
        // cellAt returns the merged cell for either position, so its text appears twice, at
        // indexes 0 and 1.
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c)
                texts << CellText(table, r, c);
        return texts;
    }

    // Walks all blocks, those inside table cells included, and counts the fragments whose format
    // is an image. Neighbouring images of equal format in one block could share a fragment, but
    // here each picture sits in a cell of its own.
    static int ImageCount(QTextDocument *document)
    {
        int images = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    ++images;
        return images;
    }

    // Where a cell's first character shows in the edit's viewport, scrolled
    // into view.
    static QPoint CellPoint(CMutiPrintDialog &dialog, Cell at)
    {
        Widgetry::CTextEdit *edit = Edit(dialog);
        const QTextCursor cursor = Table(dialog)->cellAt(at.row, at.column).firstCursorPosition();
        // cursorRect answers in viewport coordinates, so this rectangle holds only for the current
        // scroll position.
        QRect rect = edit->cursorRect(cursor);
        QScrollBar *bar = edit->verticalScrollBar();
        // Scrolls so that the cell lies a third of the way down. With the bar at 0, a cell at y
        // 600 and a viewport 480 high, the new value is 600 - 160 = 440 and the cell shows at y
        // 160.
        bar->setValue(bar->value() + rect.top() - edit->viewport()->height() / 3);
        // Measured again because the scrolling moved the cell, and because the bar clamps its
        // value: cells near the top or bottom of the document may not end up at the third.
        rect = edit->cursorRect(cursor);
        return rect.center() + QPoint(1, 0);
    }

    // The click goes to the viewport, which is the widget that receives mouse events in a scroll
    // area and the one whose coordinates CellPoint uses. Working out the point may scroll the edit
    // first.
    static void Click(CMutiPrintDialog &dialog, Cell at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(Edit(dialog)->viewport(), Qt::LeftButton, modifiers, CellPoint(dialog, at));
    }

    // A dialog of pictures, shown.
    std::unique_ptr<CMutiPrintDialog> Shown(const QVector<PrintPictureInfo> &infos)
    {
        // The infos are set before the document is built from them, and the window is exposed
        // before the dialog is handed out, so that cell positions and clicks refer to a widget
        // that is really on screen.
        auto dialog = std::make_unique<CMutiPrintDialog>();
        dialog->SetPrintInfos(infos);
        dialog->BuildPrintDocument();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), talvix::test::kEventBoundMs));
        return dialog;
    }

    // The fields are camera name, capture time and file path, in that order. Two pictures make a
    // table of 9 rows with the descriptions in rows 3 and 7. Each call writes the two files again
    // under the same names.
    QVector<PrintPictureInfo> TwoPictures()
    {
        return {{QStringLiteral("Gate"), QStringLiteral("2024-03-01 10:00:00"), Picture(QStringLiteral("a.png"))},
                {QStringLiteral("Yard"), QStringLiteral("2024-03-01 11:30:00"), Picture(QStringLiteral("b.png"))}};
    }

    // Deletes the directory and the pictures in it when the fixture is destroyed, which is after
    // TearDown.
    QTemporaryDir m_dir;
};

TEST_F(MutiPrintDialogTest, IsThePrintCaptureDialog)
{
    CMutiPrintDialog dialog;
    EXPECT_EQ(dialog.GetTitle(), QStringLiteral("Print Capture"));
    EXPECT_EQ(dialog.GetConfirmBtn()->text(), QStringLiteral("Print"));
    EXPECT_EQ(dialog.size(), QSize(650, 580));
    // Equal minimum and maximum sizes mean that the operator can't resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    // The dialog is never shown in this test, so isVisible would be false. isVisibleTo asks
    // whether the button would show if the dialog did.
    EXPECT_TRUE(dialog.GetCloseBtn()->isVisibleTo(&dialog));
    EXPECT_EQ(Edit(dialog)->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(Edit(dialog)->lineWidth(), 0);
}

TEST_F(MutiPrintDialogTest, BuildsOneBlockOfFourRowsPerPicture)
{
    const QString missing = m_dir.filePath(QStringLiteral("gone.png"));
    const PrintPictureInfo gate{QStringLiteral("Gate"), QStringLiteral("2024-03-01 10:00:00"),
                                Picture(QStringLiteral("a.png"))};
    const PrintPictureInfo lost{QStringLiteral("Yard"), QStringLiteral("2024-03-01 11:30:00"), missing};
    struct Case
    {
        QVector<PrintPictureInfo> infos;
        int rows;
        QString title;
    };
    // The row count is 1 + 4 * n: 1, 5 and 9 for none, one and two pictures. A single picture puts
    // its camera's name in the title, while several share the plain word.
    const Case cases[] = {
        {{}, 1, QString()},
        {{gate}, 5, QStringLiteral("Gate Capture")},
        {{gate, lost}, 9, QStringLiteral("Capture")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        CMutiPrintDialog dialog;
        dialog.SetPrintInfos(c.infos);
        dialog.BuildPrintDocument();
        QTextTable *table = Table(dialog);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rows(), c.rows);
        ASSERT_EQ(table->columns(), 2);
        EXPECT_EQ(CellText(table, 0, 0), c.title);
        EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
        EXPECT_EQ(table->cellAt(0, 0).format().background().color(), QColor(217, 217, 217));
        // The second picture of the last case has no file, yet it must still count: a missing file
        // keeps its image entry in the document.
        EXPECT_EQ(ImageCount(Edit(dialog)->document()), c.infos.size());
        // The anchor the edit scrolls to lies before the table.
        const QTextBlock first = Edit(dialog)->document()->begin();
        // Guards the fragment read on the next line, which needs a block that isn't empty.
        ASSERT_FALSE(first.begin().atEnd());
        EXPECT_EQ(first.begin().fragment().charFormat().anchorNames(), QStringList{QStringLiteral("Header")});
        EXPECT_LT(first.position(), table->firstPosition());

        const QTextTableFormat format = table->format();
        EXPECT_EQ(format.cellPadding(), 3);
        EXPECT_EQ(format.cellSpacing(), 0);
        EXPECT_EQ(format.border(), 1);
        EXPECT_EQ(format.alignment(), Qt::AlignHCenter);
        // Checked fatally because both constraints are indexed below.
        ASSERT_EQ(format.columnWidthConstraints().size(), 2);
        EXPECT_EQ(format.columnWidthConstraints()[0], QTextLength(QTextLength::FixedLength, 100));
        EXPECT_EQ(format.columnWidthConstraints()[1].type(), QTextLength::VariableLength);

        for (int i = 0; i < c.infos.size(); ++i) {
            // First row of picture i, after the title row: 1 for the first picture and 5 for the
            // second. Inside this loop the name hides the text block declared above.
            const int first = 4 * i + 1;
            EXPECT_EQ(CellText(table, first, 0), QStringLiteral("Capture Time"));
            EXPECT_EQ(CellText(table, first + 1, 0), QStringLiteral("Camera Name"));
            EXPECT_EQ(CellText(table, first + 2, 0), QStringLiteral("Description Information"));
            EXPECT_EQ(CellText(table, first + 3, 0), QStringLiteral("Image Preview"));
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(table->cellAt(first + k, 0).format().background().color(), QColor(242, 242, 242));
            EXPECT_EQ(CellText(table, first, 1), c.infos[i].strCaptureTime);
            EXPECT_EQ(CellText(table, first + 1, 1), c.infos[i].strCameraName);
            EXPECT_EQ(CellText(table, first + 2, 1), QString());
            // The picture's cell holds its image, found or not.
            const QTextCursor at = table->cellAt(first + 3, 1).firstCursorPosition();
            // A cursor's charFormat describes the character before it, so the cursor has to step
            // past the image to read the image's format.
            QTextCursor next(at);
            next.movePosition(QTextCursor::NextCharacter);
            const QTextImageFormat image = next.charFormat().toImageFormat();
            ASSERT_TRUE(image.isValid());
            EXPECT_EQ(image.name(), c.infos[i].strFilePath);
            // The size in the document is fixed and doesn't follow the file, whose picture is only
            // 100 by 80.
            EXPECT_EQ(image.width(), 500);
            EXPECT_EQ(image.height(), 360);
        }
    }
}

TEST_F(MutiPrintDialogTest, DrawsThePicturesAndNothingForAMissingFile)
{
    // A '#' in the file name stays part of the path.
    const QVector<PrintPictureInfo> infos = {
        {QStringLiteral("Gate"), QStringLiteral("t"), Picture(QStringLiteral("gate #1.png"))}};
    const QVector<PrintPictureInfo> missing = {
        {QStringLiteral("Gate"), QStringLiteral("t"), m_dir.filePath(QStringLiteral("gone.png"))}};
    // Paints the document into an image and counts the pure red pixels. It works on a clone, so
    // setting a text width here doesn't disturb the layout of the dialog's own edit.
    auto redPixels = [](CMutiPrintDialog &dialog) {
        // Laid out on a page of its own, away from the edit's width.
        std::unique_ptr<QTextDocument> document(Edit(dialog)->document()->clone());
        // The width must be set before the size is read, since the height of the page follows from
        // the layout at this width. 650 leaves room for the 100 wide label column and the 500 wide
        // picture.
        document->setTextWidth(650);
        QImage page(document->size().toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        document->drawContents(&painter);
        painter.end();
        int red = 0;
        // Pixels of an RGB32 image read back as fully opaque, so an exact comparison with qRgb
        // works. Each match adds 1 to the count.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                red += page.pixel(x, y) == qRgb(255, 0, 0);
        return red;
    };
    CMutiPrintDialog found;
    found.SetPrintInfos(infos);
    found.BuildPrintDocument();
    // The picture is drawn at 500 by 360, which is 180000 pixels. Asking for more than 120000
    // leaves a margin for edges while still proving that the picture was scaled up from its 8000
    // pixels.
    EXPECT_GT(redPixels(found), 400 * 300);
    CMutiPrintDialog lost;
    lost.SetPrintInfos(missing);
    lost.BuildPrintDocument();
    // Whatever is painted in place of a missing file, it must not contain pure red, or it would be
    // taken for the picture.
    EXPECT_EQ(redPixels(lost), 0);
}

TEST_F(MutiPrintDialogTest, OnlyADescriptionCellTakesInput)
{
    auto dialog = Shown(TwoPictures());
    Widgetry::CTextEdit *edit = Edit(*dialog);
    EXPECT_TRUE(edit->isReadOnly()) << "before any click";
    struct Case
    {
        Cell cell;
        bool writable;
    };
    // The order matters because all clicks go to one dialog: after the writable cell in row 3
    // comes the picture, which shows that the edit turns read-only again, and then row 7 shows
    // that it can be reopened.
    const Case cases[] = {
        {{0, 0}, false}, // title
        {{1, 0}, false}, // a label
        {{1, 1}, false}, // capture time
        {{2, 1}, false}, // camera name
        {{3, 0}, false}, // the description's label
        {{3, 1}, true},  // description
        {{4, 1}, false}, // picture
        {{7, 1}, true},  // the second description
        {{8, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(c.cell.row).arg(c.cell.column).toStdString());
        Click(*dialog, c.cell);
        EXPECT_EQ(!edit->isReadOnly(), c.writable);
    }
}

TEST_F(MutiPrintDialogTest, ASelectionReachingOutOfADescriptionLeavesTheEditReadOnly)
{
    auto dialog = Shown(TwoPictures());
    Widgetry::CTextEdit *edit = Edit(*dialog);
    // Snapshot of all the cells, against which both kinds of selection are checked.
    const QStringList before = AllCells(*dialog);

    // From the label into the description with Shift and a click.
    Click(*dialog, {3, 0});
    // Shift keeps the anchor in the label while the cursor moves into the description. The
    // cursor's own cell would be writable, so the edit must look at both ends of the selection.
    Click(*dialog, {3, 1}, Qt::ShiftModifier);
    EXPECT_TRUE(edit->textCursor().hasSelection());
    EXPECT_TRUE(edit->isReadOnly());
    // If the edit took input here, Delete would remove the selected text from the label as well,
    // and the typed letter would replace it.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(AllCells(*dialog), before);

    // From the label into the description with the button held.
    const QPoint from = CellPoint(*dialog, {2, 0});
    const QPoint to = CellPoint(*dialog, {3, 1});
    QWidget *viewport = edit->viewport();
    // The drag is sent by hand so that the button state is right at every stage: pressed with the
    // left button, moved with no new button but the left one held, released with none held.
    QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    EXPECT_TRUE(edit->textCursor().hasSelection());
    EXPECT_TRUE(edit->isReadOnly());
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(AllCells(*dialog), before);
    // The cell texts show an image only as a placeholder character, so the image formats are
    // counted separately.
    EXPECT_EQ(ImageCount(edit->document()), 2);
}

TEST_F(MutiPrintDialogTest, KeysChangeOnlyTheDescriptionCell)
{
    auto dialog = Shown(TwoPictures());
    Widgetry::CTextEdit *edit = Edit(*dialog);
    QStringList expected = AllCells(*dialog);

    Click(*dialog, {3, 1});
    ASSERT_FALSE(edit->isReadOnly());
    QTest::keyClicks(edit, QStringLiteral("left gate"));
    // Row 3, column 1 in the flat list is index 7. Every other entry keeps its value from before
    // the typing, so a change in any other cell fails the comparison.
    expected[3 * 2 + 1] = QStringLiteral("left gate");
    EXPECT_EQ(AllCells(*dialog), expected);

    struct Key
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool atEnd; // from the cell's end, else from its start
    };
    // Each entry tries to delete or select across the edge of the description, starting from the
    // edge nearest to the neighbouring cell.
    const Key keys[] = {
        {"Backspace at the start", Qt::Key_Backspace, Qt::NoModifier, false},
        {"Ctrl+Backspace at the start", Qt::Key_Backspace, Qt::ControlModifier, false},
        {"Delete at the end", Qt::Key_Delete, Qt::NoModifier, true},
        {"Ctrl+Delete at the end", Qt::Key_Delete, Qt::ControlModifier, true},
        {"Ctrl+K at the end", Qt::Key_K, Qt::ControlModifier, true},
        {"Ctrl+U at the start", Qt::Key_U, Qt::ControlModifier, false},
        {"Shift+Up, Backspace", Qt::Key_Up, Qt::ShiftModifier, false},
        {"Shift+Down, Delete", Qt::Key_Down, Qt::ShiftModifier, true},
        {"Ctrl+A, Delete", Qt::Key_A, Qt::ControlModifier, false},
    };
    for (const Key &k : keys) {
        SCOPED_TRACE(k.name);
        // Clicking again drops the selection left by the previous key and makes the edit writable,
        // so every key starts from the same state.
        Click(*dialog, {3, 1});
        ASSERT_FALSE(edit->isReadOnly());
        QTest::keyClick(edit, k.atEnd ? Qt::Key_End : Qt::Key_Home);
        QTest::keyClick(edit, k.key, k.modifiers);
        // Deletes whatever the key before it selected. Where nothing was selected, it presses once
        // more against the edge of the cell. Either way the text must still read "left gate".
        QTest::keyClick(edit, k.atEnd ? Qt::Key_Delete : Qt::Key_Backspace);
        EXPECT_EQ(AllCells(*dialog), expected);
        EXPECT_EQ(ImageCount(edit->document()), 2);
    }

    // Undo takes back what was typed, never the document itself.
    Click(*dialog, {3, 1});
    // Nine letters were typed, so 20 undos are more than enough even if each letter is a step of
    // its own. The surplus would take the table apart if building it could be undone.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    expected[3 * 2 + 1] = QString();
    EXPECT_EQ(AllCells(*dialog), expected);
    EXPECT_EQ(ImageCount(edit->document()), 2);
}

TEST_F(MutiPrintDialogTest, TextsEnterAsPlainText)
{
    const QString name = QStringLiteral("<b>x</b>");
    CMutiPrintDialog dialog;
    dialog.SetPrintInfos({{name, QStringLiteral("<i>t</i>"), Picture(QStringLiteral("a.png"))}});
    dialog.BuildPrintDocument();
    QTextTable *table = Table(dialog);
    EXPECT_EQ(CellText(table, 0, 0), name + QStringLiteral(" Capture"));
    EXPECT_EQ(CellText(table, 1, 1), QStringLiteral("<i>t</i>"));
    EXPECT_EQ(CellText(table, 2, 1), name);
    QTextCursor inName = table->cellAt(2, 1).firstCursorPosition();
    // Steps past the first character, because charFormat reports the character before the cursor.
    inName.movePosition(QTextCursor::NextCharacter);
    EXPECT_NE(inName.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(MutiPrintDialogTest, PrintsTwiceThroughOneManagerAndStaysOpen)
{
    const QString pdf = m_dir.filePath(QStringLiteral("capture.pdf"));
    Widgetry::CPrintManager::SetPdfFileForTest(pdf);
    // Filled in by the lambda while the dialog is open and checked after the dialog is gone, so
    // both variables must live outside the inner scope.
    bool openAfterPrinting = false;
    int managers = 0;
    {
        CMutiPrintDialog dialog;
        dialog.SetPrintInfos(TwoPictures());
        dialog.BuildPrintDocument();
        // The dialog runs modally; the clicks come from its own event loop.
        QTimer::singleShot(0, &dialog, [&] {
            // Two clicks in a row: the first creates the print manager and the second must reuse
            // it, hence one manager but two recorded prints.
            QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
            QTest::mouseClick(dialog.GetConfirmBtn(), Qt::LeftButton);
            openAfterPrinting = dialog.isVisible();
            managers = dialog.findChildren<Widgetry::CPrintManager *>().size();
            // Ends exec. Without it the modal loop would go on and the test would never return.
            dialog.reject();
        });
        dialog.exec();
    }
    EXPECT_TRUE(openAfterPrinting);
    EXPECT_EQ(managers, 1);
    EXPECT_EQ(CallRecorder::Texts("Widgetry"),
              std::vector<std::string>(2, "Widgetry CPrintManager::Print(\"" + pdf.toStdString() + "\")"));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Checks the signature that opens every PDF file, so the print really produced output and
    // wasn't merely recorded.
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));

    // The manager went with its dialog: the next dialog's print makes its own.
    CMutiPrintDialog next;
    next.show();
    QTest::mouseClick(next.GetConfirmBtn(), Qt::LeftButton);
    EXPECT_EQ(next.findChildren<Widgetry::CPrintManager *>().size(), 1);
    // The recorder hasn't been cleared since the test began: two prints from the first dialog and
    // one from this one.
    EXPECT_EQ(CallRecorder::Texts("Widgetry").size(), 3u);
}

} // namespace
