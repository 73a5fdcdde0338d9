#include "MutiPrintDialog.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "widgetry/PrintManager.h"
#include "widgetry/PushButton.h"

namespace {

const char kHeaderAnchor[] = "Header";
const int kRowsPerPicture = 4;
const int kLabelColumnWidth = 100;
const int kImageWidth = 500;
const int kImageHeight = 360;

// One print manager for every dialog; it goes with the dialog it was made
// for, and the next print makes another.
QPointer<Widgetry::CPrintManager> g_pPrintManager;

void FormatCell(QTextTable *pTable, int nRow, int nColumn, const QColor &background)
{
    QTextTableCell cell = pTable->cellAt(nRow, nColumn);
    QTextCharFormat format = cell.format();
    format.setBackground(background);
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cell.setFormat(format);
}

// Texts enter as plain text: camera names come from devices.
void InsertText(QTextTable *pTable, int nRow, int nColumn, const QString &strText)
{
    pTable->cellAt(nRow, nColumn).firstCursorPosition().insertText(strText);
}

bool IsDescriptionCell(const QTextTableCell &cell)
{
    return cell.isValid() && cell.column() == 1 && (cell.row() + 1) % kRowsPerPicture == 0;
}

// Whether the selection from anchor to position lies in one cell of one table.
bool InOneCell(const QTextCursor &cursor, QTextTableCell *pCell)
{
    QTextTable *table = cursor.currentTable();
    if (table == nullptr)
        return false;
    QTextCursor anchor(cursor);
    anchor.setPosition(cursor.anchor());
    if (anchor.currentTable() != table)
        return false;
    const QTextTableCell cell = table->cellAt(cursor.position());
    if (!cell.isValid() || !(cell == table->cellAt(cursor.anchor())))
        return false;
    if (pCell != nullptr)
        *pCell = cell;
    return true;
}

// Whether the key is one that deletes a word or to the end of the line
// from the cursor and would reach out of the cursor's cell: the text control
// takes such a range in one step, before the cursor moves, so the read-only
// switch comes too late for it. Mirrors the control's ranges.
bool DeletesOutOfCell(QTextCursor cursor, QKeyEvent *pKey)
{
    if (pKey == QKeySequence::DeleteStartOfWord) {
        if (!cursor.hasSelection())
            cursor.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
    } else if (pKey == QKeySequence::DeleteEndOfWord) {
        if (!cursor.hasSelection())
            cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    } else if (pKey == QKeySequence::DeleteEndOfLine) {
        const QTextBlock block = cursor.block();
        if (cursor.position() == block.position() + block.length() - 2)
            cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
        else
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    } else {
        return false;
    }
    return !InOneCell(cursor, nullptr);
}

} // namespace

CMutiPrintDialog::CMutiPrintDialog(QWidget *pParent) : CBaseDialogWithBottom(pParent)
{
    ui.setupUi(GetSetUpUiWidget());
    SetTitle(tr("Print Capture"));
    SetCloseBtnVisible(true);
    setFixedSize(650, 580);
    SetConfirmBtnText(tr("Print"));
    ReConnect(GetConfirmBtn(), SIGNAL(clicked()), this, SLOT(OnPreview()));
    connect(ui.m_pTextEdit, SIGNAL(cursorPositionChanged()), this, SLOT(OnCursorPositionChanged()));
    // Select All moves the selection's other end without moving the cursor.
    connect(ui.m_pTextEdit, SIGNAL(selectionChanged()), this, SLOT(OnCursorPositionChanged()));
    ui.m_pTextEdit->installEventFilter(this);
    OnCursorPositionChanged();
}

CMutiPrintDialog::~CMutiPrintDialog() = default;

void CMutiPrintDialog::SetPrintInfos(const QVector<PrintPictureInfo> &infos)
{
    if (m_printInfos == infos)
        return;
    m_printInfos = infos;
}

void CMutiPrintDialog::BuildPrintDocument()
{
    Widgetry::CTextEdit *edit = ui.m_pTextEdit;
    edit->clear();
    QTextDocument *document = edit->document();
    // Building is not an edit the operator could undo.
    document->setUndoRedoEnabled(false);

    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    // An anchor needs a character to sit on: a blank in the line above the table.
    QTextCharFormat anchor;
    anchor.setAnchor(true);
    anchor.setAnchorNames({QLatin1String(kHeaderAnchor)});
    cursor.insertText(QStringLiteral(" "), anchor);
    cursor.setCharFormat(QTextCharFormat());

    const int pictures = m_printInfos.size();
    QTextTableFormat tableFormat;
    tableFormat.setCellPadding(3);
    tableFormat.setCellSpacing(0);
    tableFormat.setBorder(1);
    tableFormat.setAlignment(Qt::AlignHCenter);
    tableFormat.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, kLabelColumnWidth), QTextLength()});
    QTextTable *table = cursor.insertTable(pictures * kRowsPerPicture + 1, 2, tableFormat);

    table->mergeCells(0, 0, 1, 2);
    FormatCell(table, 0, 0, QColor(217, 217, 217));
    QString title;
    if (pictures > 1)
        title = tr("Capture");
    else if (pictures == 1)
        title = tr("%1 Capture").arg(m_printInfos.first().strCameraName);
    InsertText(table, 0, 0, title);

    const QString labels[kRowsPerPicture] = {tr("Capture Time"), tr("Camera Name"),
                                             tr("Description Information"), tr("Image Preview")};
    for (int i = 0; i < pictures; ++i) {
        const PrintPictureInfo &info = m_printInfos.at(i);
        const int first = i * kRowsPerPicture + 1;
        for (int k = 0; k < kRowsPerPicture; ++k) {
            FormatCell(table, first + k, 0, QColor(242, 242, 242));
            InsertText(table, first + k, 0, labels[k]);
        }
        InsertText(table, first, 1, info.strCaptureTime);
        InsertText(table, first + 1, 1, info.strCameraName);
        QTextImageFormat image;
        image.setName(info.strFilePath);
        image.setWidth(kImageWidth);
        image.setHeight(kImageHeight);
        image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        table->cellAt(first + 3, 1).firstCursorPosition().insertImage(image);
    }

    document->setUndoRedoEnabled(true);
    edit->scrollToAnchor(QLatin1String(kHeaderAnchor));
    OnCursorPositionChanged();
}

void CMutiPrintDialog::OnCursorPositionChanged()
{
    Widgetry::CTextEdit *edit = ui.m_pTextEdit;
    edit->setReadOnly(true);
    QTextTableCell cell;
    if (InOneCell(edit->textCursor(), &cell) && IsDescriptionCell(cell))
        edit->setReadOnly(false);
}

bool CMutiPrintDialog::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == ui.m_pTextEdit && pEvent->type() == QEvent::KeyPress && !ui.m_pTextEdit->isReadOnly() &&
        DeletesOutOfCell(ui.m_pTextEdit->textCursor(), static_cast<QKeyEvent *>(pEvent)))
        return true;
    return CBaseDialogWithBottom::eventFilter(pWatched, pEvent);
}

void CMutiPrintDialog::OnPreview()
{
    if (g_pPrintManager.isNull())
        g_pPrintManager = new Widgetry::CPrintManager(this);
    g_pPrintManager->Print(ui.m_pTextEdit);
}
