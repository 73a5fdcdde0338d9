/*
 * Turns the configured language index into a locale, a set of installed translators and a loading
 * picture. LoadLanguage drives it: it reads the index, looks up the row in kLanguages, installs
 * the translation files of that row's folder and ends by calling SetLoadingImage with the same
 * index. The translators stay in a list, because Qt does not take ownership of an installed
 * translator. The application object must exist before LoadLanguage runs, or Qt refuses the
 * installation.
 */
#include "ClientPropertyMgr.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "widgetry/TargetPath.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {

// One row of the language table; the row's position is the language index stored in the
// configuration.
struct LanguageEntry
{
    const char *folder;
    QLocale::Language language;
    QLocale::Country country;
};

// By language index; the folder names are the installed ones, spelling
// included.
const LanguageEntry kLanguages[] = {
    {"English", QLocale::English, QLocale::UnitedStates},
    {"Chinese", QLocale::Chinese, QLocale::China},
    {"Greek", QLocale::Greek, QLocale::Greece},
    {"Dutch", QLocale::Dutch, QLocale::Netherlands},
    {"Czech", QLocale::Czech, QLocale::CzechRepublic},
    {"Slovak", QLocale::Slovak, QLocale::Slovakia},
    {"French", QLocale::French, QLocale::France},
    {"Italian", QLocale::Italian, QLocale::Italy},
    {"Russian", QLocale::Russian, QLocale::RussianFederation},
    {"Korean", QLocale::Korean, QLocale::SouthKorea},
    {"Thai", QLocale::Thai, QLocale::Thailand},
    {"Traditional_Chinese", QLocale::Chinese, QLocale::Taiwan},
    {"Malaysia", QLocale::Malay, QLocale::Malaysia},
    {"Hebrew", QLocale::Hebrew, QLocale::Israel},
    {"Bulgarian", QLocale::Bulgarian, QLocale::Bulgaria},
    {"Portuguese", QLocale::Portuguese, QLocale::Portugal},
    {"Spainish", QLocale::Spanish, QLocale::Spain},
    {"Polish", QLocale::Polish, QLocale::Poland},
    {"Hungarian", QLocale::Hungarian, QLocale::Hungary},
    {"German", QLocale::German, QLocale::Germany},
    {"Croatian", QLocale::Croatian, QLocale::Croatia},
    {"Finnish", QLocale::Finnish, QLocale::Finland},
    {"Vietnamese", QLocale::Vietnamese, QLocale::Vietnam},
    {"Japanese", QLocale::Japanese, QLocale::Japan},
    {"Turkish", QLocale::Turkish, QLocale::Turkey},
    {"Danish", QLocale::Danish, QLocale::Denmark},
    {"Norwegian", QLocale::NorwegianBokmal, QLocale::Norway},
    {"Romanian", QLocale::Romanian, QLocale::Romania},
    {"Slovenian", QLocale::Slovenian, QLocale::Slovenia},
    {"Serbian", QLocale::Serbian, QLocale::Serbia},
    {"Estonian", QLocale::Estonian, QLocale::Estonia},
    {"Swedish", QLocale::Swedish, QLocale::Sweden},
    {"Lithuanian", QLocale::Lithuanian, QLocale::Lithuania},
};
constexpr int kLanguageCount = static_cast<int>(sizeof kLanguages / sizeof kLanguages[0]);
// The configuration stores positions, so a new language belongs at the end, with this count
// raised; a row put in between would shift the meaning of saved indexes.
static_assert(kLanguageCount == 33, "language indexes 0 to 32");

const int kCustomLoadingImageKey = 1;

ViewBroker::CClientConfigManager *Config()
{
    return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
}

} // namespace

// Deleting a QTranslator also takes it out of the application, so no separate removal is needed.
CClientPropertyMgr::~CClientPropertyMgr()
{
    for (QTranslator *translator : translators)
        delete translator;
}

// LoadLanguage relies on the empty answer as its range check before it indexes the table: -1 and
// 33 give an empty name, 16 gives "Spainish".
QString CClientPropertyMgr::GetLanguageFolder(int nLanguageType)
{
    if (nLanguageType < 0 || nLanguageType >= kLanguageCount)
        return QString();
    return QString::fromLatin1(kLanguages[nLanguageType].folder);
}

void CClientPropertyMgr::LoadLanguage()
{
    if (const auto item = Config()->GetClientConfig(ViewBroker::CClientConfigManager::kKeyLanguage)) {
        bool ok = false;
        const int value = item->GetValue().toInt(&ok, 10);
        // Text such as "abc" falls back to index 0, English; a number outside the table is kept as
        // it is and dealt with by the folder lookup.
        languageType = ok ? value : 0;
    }
    const QString folderName = GetLanguageFolder(languageType);
    // Without a table row the locale stays as it was. It is only stored for GetLocale, not made
    // Qt's default.
    if (!folderName.isEmpty())
        locale = QLocale(kLanguages[languageType].language, kLanguages[languageType].country);

    // With no folder for the index the files lying directly in
    // "translations/" are taken.
    const QString folder = Widgetry::GetTargetPath() + QStringLiteral("translations/") + folderName;
    // The order matters, since Qt asks the translator installed last first: with a.qm and b.qm, a
    // text found in both comes from b.qm.
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        auto *translator = new QTranslator;
        translator->load(file, folder, QString(), QString());
        // Installed whatever the load answered: a file that does not load
        // translates nothing.
        QCoreApplication::installTranslator(translator);
        // Translators from earlier calls stay in the list and installed, so a second call adds to
        // them.
        translators.push_back(translator);
    }
    SetLoadingImage(languageType);
}

void CClientPropertyMgr::SetLoadingImage(int nLanguageType)
{
    const QVariant custom =
        Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance()->GetCustomValue(kCustomLoadingImageKey);
    // A custom picture takes precedence over the built-in ones, whatever the language or version
    // type.
    if (!custom.isNull()) {
        loadingImage.loadFromData(custom.toByteArray());
        return;
    }
    const bool ownEdition = Config()->GetVersionType() == 0;
    // Only index 1 has a picture of its own; all others, 11 (Traditional_Chinese) and those
    // outside the table included, share the English one.
    if (nLanguageType == 1)
        loadingImage = QPixmap(ownEdition ? QStringLiteral(":/Talvix/StartUp/Images/StartUp/LoadingBgChineseZodu.png")
                                          : QStringLiteral(":/Talvix/StartUp/Images/StartUp/LoadingBgChinese.png"));
    else
        loadingImage = QPixmap(ownEdition ? QStringLiteral(":/Talvix/StartUp/Images/StartUp/LoadingBgEnglishZodu.png")
                                          : QStringLiteral(":/Talvix/StartUp/Images/StartUp/LoadingBgEnglish.png"));
}

} // namespace Talvix
