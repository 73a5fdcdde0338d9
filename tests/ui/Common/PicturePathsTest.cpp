// Every picture the program names loads, read from the sources as they are
// when the test runs: the ":/" paths written whole in the forms, style
// sheets and code; the file names the code puts after a resource folder it
// names in the same file; every entry of the resource lists; the pictures of
// the program folder; and the names the code builds at run time (the
// language flags, the player's buttons).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QToolButton>

#include "BasePlayWnd.h"
#include "widgetry/LanguageMenu.h"

namespace {

const QString kSources = QStringLiteral(TALVIX_SOURCE_DIR);
const QString kProgramFolder = QStringLiteral(TALVIX_PROGRAM_DIR);
const QStringList kScanned = {"ui", "platform", "logical", "controller", "FwAgentPlugin", "resources"};
const QString kPictureSuffix = QStringLiteral(R"(\.(?:png|gif|jpg|jpeg|bmp))");

QString Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool Loads(const QString &path)
{
    return !QImage(path).isNull();
}

// Where each missing picture is named.
class Missing
{
public:
    void Check(const QString &picture, const QString &namedIn)
    {
        if (!Loads(picture))
            m_missing[picture].insert(QDir(kSources).relativeFilePath(namedIn));
    }
    std::string Report() const
    {
        std::string text;
        for (const auto &entry : m_missing)
            text += entry.first.toStdString() + " (named in " + QStringList(entry.second.begin(), entry.second.end()).join(", ").toStdString() + ")\n";
        return text;
    }
    bool Empty() const { return m_missing.empty(); }

private:
    std::map<QString, std::set<QString>> m_missing;
};

QStringList SourceFiles(const QStringList &suffixes)
{
    QStringList files;
    for (const QString &folder : kScanned) {
        QDirIterator it(kSources + QLatin1Char('/') + folder, suffixes, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    return files;
}

} // namespace

TEST(PicturePathsTest, EveryPictureTheSourcesNameLoads)
{
    const QStringList code = SourceFiles({"*.cpp", "*.h", "*.ui", "*.qss"});
    ASSERT_GT(code.size(), 100) << "the sources are read from " << kSources.toStdString();
    // Whole paths; folder constants; file names; files of the program folder.
    const QRegularExpression whole(QStringLiteral(R"re((:/[^"'()\s<>%]+)re") + kPictureSuffix + QLatin1Char(')'));
    const QRegularExpression folder(QStringLiteral(R"re("(:/[^"\s]*/)")re"));
    const QRegularExpression name(QStringLiteral(R"re("(?:%\d)?([A-Za-z0-9_ \-]+)re") + kPictureSuffix +
                                  QStringLiteral(R"re()")re"));
    const QRegularExpression inProgramFolder(QStringLiteral(R"re("([A-Za-z][A-Za-z0-9_]*/[A-Za-z0-9_\-]+)re") +
                                             kPictureSuffix + QStringLiteral(R"re()")re"));
    Missing missing;
    int named = 0;
    for (const QString &file : code) {
        const QString text = Read(file);
        for (auto it = whole.globalMatch(text); it.hasNext(); ++named)
            missing.Check(it.next().captured(1), file);
        QStringList folders;
        for (auto it = folder.globalMatch(text); it.hasNext();)
            folders << it.next().captured(1);
        if (!folders.isEmpty()) {
            for (auto it = name.globalMatch(text); it.hasNext(); ++named) {
                const QString picture = it.next().captured(1);
                bool found = false;
                for (const QString &f : folders)
                    found = found || Loads(f + picture);
                if (!found)
                    missing.Check(folders.first() + picture, file);
            }
        }
        for (auto it = inProgramFolder.globalMatch(text); it.hasNext(); ++named) {
            const QString relative = it.next().captured(1);
            missing.Check(kProgramFolder + relative, file);
        }
    }
    EXPECT_GT(named, 100) << "the scan finds the names";
    EXPECT_TRUE(missing.Empty()) << "pictures that do not load:\n" << missing.Report();
}

TEST(PicturePathsTest, EveryEntryOfTheResourceListsLoads)
{
    // The lists in the sources, and the one the build writes from the icon set table.
    QStringList lists = SourceFiles({"*.qrc"});
    lists << QStringLiteral(TALVIX_ICONSET_QRC);
    const QRegularExpression prefix(QStringLiteral(R"re(<qresource prefix="([^"]*)">)re"));
    const QRegularExpression entry(QStringLiteral(R"re(<file(?: alias="([^"]*)")?>([^<]*)</file>)re"));
    Missing missing;
    int entries = 0;
    for (const QString &list : lists) {
        const QString text = Read(list);
        ASSERT_FALSE(text.isEmpty()) << list.toStdString();
        // Each block's entries, under the block's prefix.
        const QStringList blocks = text.split(QStringLiteral("</qresource>"));
        for (const QString &block : blocks) {
            const QRegularExpressionMatch p = prefix.match(block);
            if (!p.hasMatch())
                continue;
            QString base = p.captured(1);
            if (!base.endsWith(QLatin1Char('/')))
                base += QLatin1Char('/');
            for (auto it = entry.globalMatch(block); it.hasNext(); ++entries) {
                const QRegularExpressionMatch e = it.next();
                const QString path = QLatin1Char(':') + base + (e.captured(1).isEmpty() ? e.captured(2) : e.captured(1));
                if (path.endsWith(QLatin1String(".qss")))
                    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
                else
                    missing.Check(path, list);
            }
        }
    }
    EXPECT_GT(entries, 150);
    EXPECT_TRUE(missing.Empty()) << "resource entries that do not load:\n" << missing.Report();
}

TEST(PicturePathsTest, PicturesNamedAtRunTimeLoad)
{
    Missing missing;
    for (int type = 0; type <= Widgetry::CLanguageMenu::kMaxLanguageType; ++type)
        missing.Check(QStringLiteral(":/Talvix/Menu/Images/System/Menu/") + Widgetry::CLanguageMenu::FlagFileName(type),
                      QStringLiteral("platform/widgetry/LanguageMenu.cpp"));

    // The player's buttons name their pictures in the style sheets they get:
    // each state's picture of each button.
    CBasePlayWnd player(nullptr, true);
    const QRegularExpression url(QStringLiteral(R"re(url\(([^)]+)\))re"));
    int urls = 0;
    for (QToolButton *button : player.findChildren<QToolButton *>())
        for (auto it = url.globalMatch(button->styleSheet()); it.hasNext(); ++urls)
            missing.Check(it.next().captured(1), QStringLiteral("ui/LocalPlayer/BasePlayWnd.cpp"));
    EXPECT_GE(urls, 31) << "every button of the player names its pictures";
    EXPECT_TRUE(missing.Empty()) << "pictures that do not load:\n" << missing.Report();
}
