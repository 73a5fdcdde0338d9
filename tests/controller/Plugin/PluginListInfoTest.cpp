// Reading the plug-in list: attributes by position, the drag flag, what is
// skipped, and lists that give nothing at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PluginListInfo.h"

using talvix::PluginAppParam;
using talvix::PluginListInfo;

namespace {

// Feeds plug-in list texts and files to PluginListInfo and compares what comes back with expected
// lists. Parse takes a text and Read pulls the result out into one Lists value, so a table row can
// hold input and outcome side by side. The first test covers the rules for single entries, the
// second the file on disk and a repeated parse, the third a text whose bytes do not fit its
// declared encoding.
struct Lists
{
    std::vector<std::string> apps;
    std::vector<bool> drags;
    std::vector<std::string> managers;
};

// Reduces the parameters to their drag flags so that they compare as plain values. The size check
// holds the rule callers rely on: the parameter at an index belongs to the application at the same
// index.
Lists Read(const PluginListInfo &info)
{
    Lists lists;
    std::vector<PluginAppParam> params;
    info.GetPluginListInfo(lists.apps, params, lists.managers);
    for (const PluginAppParam &p : params)
        lists.drags.push_back(p.bDrag);
    EXPECT_EQ(params.size(), lists.apps.size());
    return lists;
}

Lists Parse(const std::string &xml)
{
    PluginListInfo info;
    info.Parse(xml.data(), xml.size());
    return Read(info);
}

std::string List(const std::string &body) { return "<PluginList>" + body + "</PluginList>"; }

// One row of the table. The flags in drags line up with apps by index, so both lists need the same
// length in a row.
struct Case
{
    const char *what;
    std::string xml;
    std::vector<std::string> apps;
    std::vector<bool> drags;
    std::vector<std::string> managers;
};

} // namespace

TEST(PluginListInfoTest, ReadsEntriesByAttributePosition)
{
    // In the first row the entries alternate between the kinds, yet managers come out as libM1,
    // libM2 and applications as libA1, libA2. The first application has no drag attribute and
    // gives false, the second has drag="1" as its third attribute and gives true.
    const std::vector<Case> cases = {
        {"both kinds mixed keep their own order",
         List(R"(<Plugin id="1" type="manager">libM1.so</Plugin>)"
              R"(<Plugin id="2" type="application">libA1.so</Plugin>)"
              R"(<Plugin id="3" type="manager">libM2.so</Plugin>)"
              R"(<Plugin id="4" type="application" drag="1">libA2.so</Plugin>)"),
         {"libA1.so", "libA2.so"}, {false, true}, {"libM1.so", "libM2.so"}},
        {"type before id is skipped",
         List(R"(<Plugin type="manager" id="1">libM.so</Plugin>)"
              R"(<Plugin type="application" id="2">libA.so</Plugin>)"),
         {}, {}, {}},
        {"drag: \"0\" false, \"no\" true, absent false, empty true",
         List(R"(<Plugin id="1" type="application" drag="0">a0</Plugin>)"
              R"(<Plugin id="2" type="application" drag="no">ano</Plugin>)"
              R"(<Plugin id="3" type="application">anone</Plugin>)"
              R"(<Plugin id="4" type="application" drag="">aempty</Plugin>)"),
         {"a0", "ano", "anone", "aempty"}, {false, true, false, true}, {}},
        {"drag counts only as the third attribute",
         List(R"(<Plugin id="1" type="application" x="1" drag="1">a</Plugin>)"), {"a"}, {false}, {}},
        {"a manager ignores further attributes",
         List(R"(<Plugin id="1" type="manager" drag="1">m</Plugin>)"), {}, {}, {"m"}},
        {"one attribute, other first names, other types and other elements are skipped",
         List(R"(<Plugin id="1">x</Plugin>)"
              R"(<Plugin name="1" type="manager">x</Plugin>)"
              R"(<Plugin id="1" kind="manager">x</Plugin>)"
              R"(<Plugin id="1" type="Manager">x</Plugin>)"
              R"(<Plugin id="1" type="service">x</Plugin>)"
              R"(<Module id="1" type="manager">x</Module>)"
              R"(<Plugin id="1" type="manager">kept</Plugin>)"),
         {}, {}, {"kept"}},
        {"an element without text is skipped",
         List(R"(<Plugin id="1" type="manager"></Plugin>)"
              R"(<Plugin id="2" type="manager"/>)"
              R"(<Plugin id="3" type="application"><Inner/></Plugin>)"),
         {}, {}, {}},
        {"the text is the first child's only",
         List(R"(<Plugin id="1" type="manager">libM.so<Inner/>tail</Plugin>)"), {}, {}, {"libM.so"}},
        {"blank text between elements is ignored",
         "<PluginList>\n  <Plugin id=\"1\" type=\"manager\">m</Plugin>\n</PluginList>\n", {}, {},
         {"m"}},
        {"another root gives nothing",
         R"(<Plugins><Plugin id="1" type="manager">m</Plugin></Plugins>)", {}, {}, {}},
        {"a list that does not parse gives nothing",
         R"(<PluginList><Plugin id="1" type="manager">m</Plugin>)", {}, {}, {}},
        {"an empty text gives nothing", "", {}, {}, {}},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, as the checks below are the same lines for each row.
        SCOPED_TRACE(c.what);
        const Lists lists = Parse(c.xml);
        EXPECT_EQ(lists.apps, c.apps);
        EXPECT_EQ(lists.drags, c.drags);
        EXPECT_EQ(lists.managers, c.managers);
    }
}

TEST(PluginListInfoTest, ReadsTheFileAndRefusesWhatCannotBeAList)
{
    // The process id in the folder name keeps test runs going on at the same time out of each
    // other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pluginlist" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Plugin.xml").string();

    // The unnamed stream closes at the end of this statement, so the file is complete when the
    // next line reads it.
    std::ofstream(path) << List(R"(<Plugin id="1" type="manager">libM.so</Plugin>)");
    EXPECT_EQ(Read(PluginListInfo(path)).managers, std::vector<std::string>{"libM.so"});

    // Larger than any list: refused without being parsed.
    {
        std::ofstream out(path);
        // The list is well formed and holds a valid entry, so the size alone can make the result
        // empty: the blanks already fill the limit and the tags push the file past it.
        out << "<PluginList>" << R"(<Plugin id="1" type="manager">libM.so</Plugin>)";
        out << std::string(PluginListInfo::kMaxListFileSize, ' ') << "</PluginList>";
    }
    EXPECT_TRUE(Read(PluginListInfo(path)).managers.empty());

    EXPECT_TRUE(Read(PluginListInfo((dir / "missing.xml").string())).managers.empty());
    EXPECT_TRUE(Read(PluginListInfo(dir.string())).managers.empty()); // a folder

    // Parsing again replaces what was read before.
    PluginListInfo info;
    const std::string one = List(R"(<Plugin id="1" type="manager">m</Plugin>)");
    info.Parse(one.data(), one.size());
    // The entry m from the parse above must be gone although this text gives nothing to put in its
    // place.
    info.Parse("<bad", 4);
    EXPECT_TRUE(Read(info).managers.empty());

    std::filesystem::remove_all(dir);
}

TEST(PluginListInfoTest, DamagedListPrintsNothing)
{
    // In Shift_JIS the byte 0x81 opens a two-byte character and 0x20 cannot be its second byte, so
    // the text breaks the encoding it declares.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n" +
                            List("<Plugin id=\"1\" type=\"manager\">lib\x81\x20M.so</Plugin>");
    // Has to start before the parse, as anything a parser prints to stderr while reading would
    // otherwise be missed.
    testing::internal::CaptureStderr();
    const Lists lists = Parse(xml);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(lists.managers.empty());
}
