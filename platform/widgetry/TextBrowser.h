#pragma once
// The toolkit's text browser: a QTextBrowser whose class name the style
// sheets can select.
#include <QTextBrowser>

namespace Widgetry {

class CTextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit CTextBrowser(QWidget *pParent = nullptr) : QTextBrowser(pParent) {}
};

} // namespace Widgetry
