#pragma once
// The login window's bubble with the two password rules; each row shows
// whether the typed password meets it.
#include <QFrame>

#include "ui_LoginTip.h"

namespace Talvix {

class CLoginTip : public QFrame
{
    Q_OBJECT

public:
    explicit CLoginTip(QWidget *pParent = nullptr);

    // Row 1: at least two kinds of characters.
    void SetKindsMet(bool bMet);
    // Row 2: at least 8 characters.
    void SetRangeMet(bool bMet);

private:
    static void ShowRow(QLabel *pIcon, QLabel *pText, bool bMet);

    Ui::LoginTip ui;
};

} // namespace Talvix
