/*
 * Prepares one QPrinter, either with the PDF file name or through the dialog, and then prints the
 * same way for both. The file name is shared by all managers in the process.
 */
#include "widgetry/PrintManager.h"

#include <mutex>

#include <QPrintDialog>
#include <QPrinter>
#include <QTextEdit>

#include "callrecorder/CallRecorder.h"

namespace Widgetry {

namespace {
std::mutex g_pdfMutex;
QString g_pdfFile;

QString PdfFileForTest()
{
    std::lock_guard<std::mutex> lock(g_pdfMutex);
    return g_pdfFile;
}
} // namespace

bool CPrintManager::Print(QTextEdit *pTextEdit)
{
    if (pTextEdit == nullptr)
        return false;
    // A copy taken under the lock, so setting another name during the print does not affect it.
    const QString pdfFile = PdfFileForTest();
    QPrinter printer(QPrinter::HighResolution);
    if (!pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
    } else {
        // The dialog writes the user's choices into the printer object.
        QPrintDialog dialog(&printer, pTextEdit->window());
        if (dialog.exec() != QDialog::Accepted) {
            CallRecorder::Record("Widgetry", "CPrintManager::Print", "cancelled");
            return false;
        }
    }
    pTextEdit->document()->print(&printer);
    // The output file name is empty when printing to a real printer, whose name is recorded
    // instead.
    CallRecorder::Record("Widgetry", "CPrintManager::Print",
                         CallRecorder::Quote((printer.outputFileName().isEmpty() ? printer.printerName()
                                                                                  : printer.outputFileName())
                                                 .toStdString()));
    return true;
}

void CPrintManager::SetPdfFileForTest(const QString &strPath)
{
    std::lock_guard<std::mutex> lock(g_pdfMutex);
    g_pdfFile = strPath;
}

} // namespace Widgetry
