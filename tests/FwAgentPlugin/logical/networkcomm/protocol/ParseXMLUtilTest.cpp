/*
 * Checks the text, code set, escaping and node helpers of ParseXMLUtil.h with small literal
 * inputs. Two tests change the ANSI code set, which is shared state; the fixture's TearDown resets
 * it, so the order of the tests does not matter. The node tests parse their text through ReadRoot
 * and hold the document in a local, which has to outlive the node pointers taken from it.
 */
#include "ProtocolTestUtil.h"

#include "ParseXMLUtil.h"

using namespace fwagent;
using fwagent_test::ProtocolTest;
using fwagent_test::ReadRoot;

using ParseXMLUtilTest = ProtocolTest;

TEST_F(ParseXMLUtilTest, ValuesToAndFromText)
{
    EXPECT_EQ(ValueToText(-7), "-7");
    EXPECT_EQ(ValueToText(static_cast<unsigned short>(65535)), "65535");
    EXPECT_EQ(ValueToText("abc"), "abc");
    EXPECT_EQ(ValueToText(static_cast<const char *>(nullptr)), "");
    // Leading blanks and a sign are accepted and reading stops at the first non-digit, so "12ab"
    // gives 12; text without a leading number gives 0, not an error.
    const struct
    {
        const char *text;
        int value;
    } cases[] = {{"-7", -7}, {" 42", 42}, {"12ab", 12}, {"abc", 0}, {"", 0}, {"+5", 5}};
    for (const auto &c : cases)
        EXPECT_EQ(TextToValue(c.text), c.value) << c.text;
}

TEST_F(ParseXMLUtilTest, AnsiToUtf8KeepsTheZeroByteAndUtf8ToAnsiDropsIt)
{
    const std::string abc = AnsiToUtf8("abc");
    // Length 4 takes in the literal's own terminator, the byte that AnsiToUtf8 keeps.
    EXPECT_EQ(abc, std::string("abc", 4));
    EXPECT_EQ(AnsiToUtf8(""), std::string(1, '\0'));
    EXPECT_EQ(AnsiToUtf8(nullptr), "");
    EXPECT_EQ(Utf8ToAnsi("abc"), "abc");
    EXPECT_EQ(Utf8ToAnsi(""), "");
}

TEST_F(ParseXMLUtilTest, Latin1CodeSetConvertsEachWayAndMarksWhatItCannotCarry)
{
    ASSERT_TRUE(SetAnsiCodeSet("ISO-8859-1"));
    EXPECT_EQ(GetAnsiCodeSet(), "ISO-8859-1");
    // Replacement goes by character, not by byte: the three bytes of the euro sign and the four of
    // the last row each give one '?'.
    const struct
    {
        const char *utf8;
        const char *ansi;
    } toAnsi[] = {
        {"Caf\xC3\xA9", "Caf\xE9"},
        {"\xE2\x82\xAC 5", "? 5"},  // the euro sign is not in Latin-1
        {"a\xFF" "b", "a?b"},        // not UTF-8 at all
        {"\xF0\x9F\x98\x80!", "?!"}, // one character outside the basic plane
    };
    for (const auto &c : toAnsi)
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(AnsiToUtf8("Caf\xE9"), std::string("Caf\xC3\xA9", 6));
}

TEST_F(ParseXMLUtilTest, Utf8CodeSetReplacesInvalidSequences)
{
    ASSERT_TRUE(SetAnsiCodeSet("UTF-8"));
    // C3 opens a two-byte sequence that '(' cannot complete, so C3 alone is replaced and '('
    // survives. Length 5 counts the zero byte.
    EXPECT_EQ(AnsiToUtf8("a\xC3(b"), std::string("a?(b", 5));
    EXPECT_EQ(Utf8ToAnsi("\xC3\xA9"), "\xC3\xA9");
    // A refused name leaves the code set chosen before in force.
    EXPECT_FALSE(SetAnsiCodeSet("NO-SUCH-CODE-SET"));
    EXPECT_EQ(GetAnsiCodeSet(), "UTF-8");
}

TEST_F(ParseXMLUtilTest, EscapeXmlReplacesEverySpecialCharacterOnce)
{
    const struct
    {
        const char *text;
        const char *escaped;
    } cases[] = {
        {"a&b", "a&amp;b"},
        {"&amp;", "&amp;amp;"},
        {"<x>", "&lt;x&gt;"},
        {"\"'", "&quot;&apos;"},
        {"plain", "plain"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EscapeXml(c.text), c.escaped) << c.text;
}

TEST_F(ParseXMLUtilTest, FindElementSkipsOtherNodesAndStaysWhenNothingMatches)
{
    XmlDocPtr doc;
    xmlNodePtr root = ReadRoot("<r><!--c-->text<a/><b>1</b></r>", doc);
    ASSERT_NE(root, nullptr);
    // The cursor is both input and result: it starts at the comment node and is moved past text
    // and <a> to the match.
    xmlNodePtr cursor = root->children;
    ASSERT_TRUE(FindElement(cursor, "b"));
    EXPECT_STREQ(reinterpret_cast<const char *>(cursor->name), "b");
    xmlNodePtr start = root->children;
    xmlNodePtr stay = start;
    EXPECT_FALSE(FindElement(stay, "B")); // exact bytes
    EXPECT_EQ(stay, start);
}

TEST_F(ParseXMLUtilTest, NodeGetters)
{
    XmlDocPtr doc;
    xmlNodePtr root = ReadRoot("<r><a>TRUE</a><b>true</b><c>1</c><d> 1</d><e>x<i>y</i></e><f>-12z</f></r>", doc);
    ASSERT_NE(root, nullptr);
    // The document has no blanks between its elements, so the children are just the six elements
    // and the indexes below follow their order.
    std::vector<xmlNodePtr> e;
    for (xmlNodePtr n = root->children; n; n = n->next)
        e.push_back(n);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_FALSE(GetNodeBool(e[0]));
    EXPECT_TRUE(GetNodeBool(e[1]));
    EXPECT_TRUE(GetNodeBool(e[2]));
    EXPECT_FALSE(GetNodeBool(e[3]));
    EXPECT_EQ(GetNodeText(e[4]), "xy");
    EXPECT_EQ(GetNodeInt(e[5]), -12);
    EXPECT_EQ(GetNodeText(nullptr), "");
}
