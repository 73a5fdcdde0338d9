/*
 * Turns a language type, a plain number, into a menu entry with a flag and a name. One table
 * indexed by that number supplies both strings, and the range is checked before the table is read.
 */
#include "widgetry/LanguageMenu.h"

#include <QIcon>

namespace Widgetry {

namespace {

struct Language
{
    const char *flag; // file name without ".png"
    const char *name;
};

// The position is the language type: 0 is English, 11 gives Traditional_Chinese.png and
// "Traditional Chinese". Reordering changes what the numbers mean; a longer list needs a larger
// kMaxLanguageType. The flag spellings enter the resource path unchanged.
const Language kLanguages[CLanguageMenu::kMaxLanguageType + 1] = {
    {"English", "English"},          {"Chinese", "Chinese"},
    {"Greek", "Greek"},              {"Dutch", "Dutch"},
    {"Czech", "Czech"},              {"Slovak", "Slovak"},
    {"French", "French"},            {"Italian", "Italian"},
    {"Russian", "Russian"},          {"Korean", "Korean"},
    {"Thai", "Thai"},                {"Traditional_Chinese", "Traditional Chinese"},
    {"Malaysia", "Malay"},           {"Hebrew", "Hebrew"},
    {"Bulgarian", "Bulgarian"},      {"Portuguese", "Portuguese"},
    {"Spainish", "Spanish"},         {"Polish", "Polish"},
    {"Hungarian", "Hungarian"},      {"German", "German"},
    {"Croatian", "Croatian"},        {"Finnish", "Finnish"},
    {"Vietnamese", "Vietnamese"},    {"Japanese", "Japanese"},
    {"Turkish", "Turkish"},          {"Dansk", "Danish"},
    {"Norwegian", "Norwegian"},      {"Roman", "Romanian"},
    {"Slovenian", "Slovenian"},      {"Serbian", "Serbian"},
    {"Eesti", "Estonian"},           {"Swedish", "Swedish"},
    {"Lithunnian", "Lithuanian"},
};

// Both ends count: 32 is the last index of the 33 entries.
bool Known(int nLanguageType)
{
    return nLanguageType >= 0 && nLanguageType <= CLanguageMenu::kMaxLanguageType;
}

} // namespace

QString CLanguageMenu::FlagFileName(int nLanguageType)
{
    return Known(nLanguageType) ? QString::fromLatin1(kLanguages[nLanguageType].flag) + QStringLiteral(".png")
                                : QString();
}

QString CLanguageMenu::LanguageName(int nLanguageType)
{
    return Known(nLanguageType) ? QString::fromLatin1(kLanguages[nLanguageType].name) : QString();
}

QAction *CLanguageMenu::AddLanguageAction(int nLanguageType)
{
    // Checked here too, as an empty FlagFileName would still make an entry, with no name.
    if (!Known(nLanguageType))
        return nullptr;
    return addAction(QIcon(QStringLiteral(":/Talvix/Menu/Images/System/Menu/") + FlagFileName(nLanguageType)),
                     LanguageName(nLanguageType));
}

} // namespace Widgetry
