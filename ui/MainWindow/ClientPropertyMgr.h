#pragma once
// The program's language: the configured language index, the locale that
// goes with it, the translators of its folder and the loading picture.
// Reached through Widgetry::CUiSingleton<CClientPropertyMgr>; GUI thread only.
#include <vector>

#include <QLocale>
#include <QPixmap>
#include <QString>

#include "widgetry/UiSingleton.h"

class QTranslator;

namespace Talvix {

class CClientPropertyMgr : public Widgetry::CUiSingleton<CClientPropertyMgr>
{
    friend class Widgetry::CUiSingleton<CClientPropertyMgr>;

public:
    ~CClientPropertyMgr() override;

    // Takes the language from client configuration item 0 (kept when the
    // item is missing; text that is no number gives 0), sets the locale of
    // that language and installs every translator file ("*.qm") of its folder
    // under "translations/" of the program folder, after those installed
    // before; then picks the loading picture.
    void LoadLanguage();
    int GetLanguageType() const { return languageType; }
    QLocale GetLocale() const { return locale; }

    void SetLoadingImage(int nLanguageType);
    QPixmap GetLoadingImage() const { return loadingImage; }

    // The folder name under "translations/" of a language index; empty for an
    // index outside the table.
    static QString GetLanguageFolder(int nLanguageType);

private:
    CClientPropertyMgr() = default;

    QLocale locale;
    QPixmap loadingImage;
    std::vector<QTranslator *> translators;
    int languageType = 0;
};

} // namespace Talvix
