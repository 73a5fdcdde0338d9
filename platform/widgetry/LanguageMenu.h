#pragma once
// The toolkit's language menu: entries that carry a language type's flag
// picture (":/Talvix/Menu/Images/System/Menu/<flag>.png") and its name.
#include "widgetry/Menu.h"

namespace Widgetry {

class CLanguageMenu : public CMenu
{
    Q_OBJECT

public:
    static constexpr int kMaxLanguageType = 32;

    explicit CLanguageMenu(QWidget *pParent = nullptr) : CMenu(pParent) {}
    explicit CLanguageMenu(const QString &strTitle, QWidget *pParent = nullptr) : CMenu(strTitle, pParent) {}

    // A new entry of the menu for the language type (0 to 32); null for any
    // other type.
    QAction *AddLanguageAction(int nLanguageType);

    // The flag picture's file name and the language's own name; empty
    // outside 0 to 32.
    static QString FlagFileName(int nLanguageType);
    static QString LanguageName(int nLanguageType);
};

} // namespace Widgetry
