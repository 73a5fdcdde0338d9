#pragma once
// The toolkit's rich-text edit: a QTextEdit whose class name the style
// sheets can select.
#include <QTextEdit>

namespace Widgetry {

class CTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit CTextEdit(QWidget *pParent = nullptr) : QTextEdit(pParent) {}
};

} // namespace Widgetry
