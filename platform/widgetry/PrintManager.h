#pragma once
// The toolkit's printing: asks for a printer with the system's print dialog,
// then prints a text edit's document on it. GUI thread only. Each print is
// written to the call recorder with where it went.
//
// Test aid: with a PDF file named, printing writes the document to that
// file instead, without the dialog.
#include <QObject>
#include <QString>

class QTextEdit;

namespace Widgetry {

class CPrintManager : public QObject
{
    Q_OBJECT

public:
    explicit CPrintManager(QObject *pParent = nullptr) : QObject(pParent) {}

    // False for a null edit and when the dialog is closed without printing.
    bool Print(QTextEdit *pTextEdit);

    // An empty name returns to the print dialog.
    static void SetPdfFileForTest(const QString &strPath);
};

} // namespace Widgetry
