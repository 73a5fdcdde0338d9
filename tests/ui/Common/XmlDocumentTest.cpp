// The XML document: parse messages, unescaping, navigation, edits with their
// exact bytes, files, limits, positions that outlive their element, and the
// configuration-command request.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "XmlDocument.h"
#include "XmlDocumentCheck.h"

namespace {

// Reports a broken document together with the checker's reason and the full text. EXPECT is used
// rather than ASSERT, so the calling test carries on and can report later mismatches too.
void ExpectConsistent(const CXmlDocument &doc)
{
    std::string why;
    EXPECT_TRUE(CheckXmlDocument(doc, &why)) << why << "\n" << doc.GetText();
}

// Counts elements by walking the record numbers. Record 0 stands for the document itself and must
// not count as live: "<a><b/></a>" has three records but yields 2.
int LiveElements(const CXmlDocument &doc)
{
    int n = 0;
    for (int i = 0; i < doc.GetRecordCount(); ++i)
        n += doc.IsLiveElement(i) ? 1 : 0;
    return n;
}

// Lowers the text limit for one test and puts it back.
struct TextLimit
{
    // The limit is static, so it applies to documents created before this object as well.
    // Restoring it in the destructor also covers a test that returns early through a failed
    // ASSERT.
    explicit TextLimit(size_t limit) : previous(CXmlDocument::SetTextLimit(limit)) {}
    ~TextLimit() { CXmlDocument::SetTextLimit(previous); }
    size_t previous;
};

// Gives each file test its own new directory. A test should get its file names from Path, because
// TearDown removes just the files registered there and then the directory.
class XmlDocumentFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string name = (std::filesystem::temp_directory_path() / "xmldocXXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of a
        // local string. If this ASSERT fails, the test body is skipped but TearDown still runs,
        // with dir left empty.
        ASSERT_NE(nullptr, mkdtemp(&name[0]));
        dir = name;
    }
    void TearDown() override
    {
        // The files must go first, since rmdir removes an empty directory and nothing else.
        // Failures of remove are ignored, so a registered path that was never written does no
        // harm.
        for (const std::string &f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    // Registers a name for removal without creating the file. It returns a copy, so later calls
    // that make the vector grow leave earlier results valid.
    std::string Path(const char *name)
    {
        files.push_back(dir + "/" + name);
        return files.back();
    }
    static std::string Read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        // Stream buffer iterators copy raw bytes, white space and zero bytes included; with binary
        // mode this allows exact comparison. A file that cannot be opened reads as an empty
        // string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string &path, const std::string &bytes)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test reads it. Existing content is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string dir;
    std::vector<std::string> files;
};

} // namespace

TEST(XmlDocumentParse, EdgeCasesAndMessages)
{
    struct Case
    {
        const char *text;
        bool parsed;
        // Live elements after parsing. Prolog, DOCTYPE, comments, CDATA and processing
        // instructions add nothing, so the third row expects 1.
        int elements;
        // Mismatch messages name the element still open, not the end tag met: "<a><b></c></a>"
        // reports b. Where several are open at the end of the text, the innermost is named. Empty
        // text fails without a message.
        const char *error;
    } cases[] = {
        {"<a><b/></a>", true, 2, ""},
        {"<!-- note --><a/>", true, 1, ""},
        {"<?xml version=\"1.0\"?>\r\n<!DOCTYPE a [<!ENTITY x 'y'>]>\r\n<a k='1'><![CDATA[<b>]]><?pi?></a>\r\n", true, 1, ""},
        {"<a><b></c></a>", false, 0, "End tag does not correspond to b"},
        {"<a>", false, 0, "End tag of a element not found"},
        {"<a><b>text", false, 0, "End tag of b element not found"},
        {"<a", false, 0, "End of tag not found"},
        {"<\"a\"/>", false, 0, "Tag starts with quote"},
        {"<!-- never closed <a/>", false, 0, "Invalid node"},
        {"<a>< !x></a>", false, 0, "Invalid node"},
        {"<", false, 0, "Abrupt end within tag"},
        {"just text", false, 0, "Element tag not found"},
        {"</a>", false, 0, "Element tag not found"},
        {"<a></a", false, 0, "End tag not completed for element a"},
        {"<a></>", false, 0, "End tag does not correspond to a"},
        {"<ab></a>", false, 0, "End tag does not correspond to ab"},
        {"", false, 0, ""},
    };
    for (const Case &c : cases) {
        // A new document for each row, so that no error, text or record can carry over from the
        // row before.
        CXmlDocument doc;
        EXPECT_EQ(c.parsed, doc.SetText(c.text)) << c.text;
        EXPECT_EQ(c.parsed, doc.HasRoot()) << c.text;
        // A failed parse must drop elements it had already begun: "<a><b></c></a>" ends with none
        // although two start tags were read.
        EXPECT_EQ(c.elements, LiveElements(doc)) << c.text;
        EXPECT_EQ(c.error, doc.GetError()) << c.text;
        EXPECT_EQ(c.text, doc.GetText()) << "the text stays as given";
        ExpectConsistent(doc);
    }

    CXmlDocument doc;
    EXPECT_FALSE(doc.SetText(nullptr));
    // Null text leaves just record 0, the one for the document.
    EXPECT_EQ(1, doc.GetRecordCount());
    EXPECT_EQ("", doc.GetText());
}

TEST(XmlDocumentParse, RootWithOneEmptyChild)
{
    CXmlDocument doc;
    // Offsets in this text: the start tag of a covers 0 to 2, the line end and indent 3 to 6, b 7
    // to 10, the next line end 11 and 12, and the end tag of a 13 to 16.
    ASSERT_TRUE(doc.SetText("<a>\r\n  <b/>\r\n</a>"));
    ASSERT_EQ(3, doc.GetRecordCount());
    const ElementRecord &a = doc.GetRecord(1);
    const ElementRecord &b = doc.GetRecord(2);
    // End offsets are inclusive: they point at the closing bracket itself, not one past it.
    EXPECT_EQ(0, a.nStart);
    EXPECT_EQ(2, a.nStartEnd);
    EXPECT_EQ(13, a.nEndStart);
    EXPECT_EQ(16, a.nEndEnd);
    EXPECT_EQ(2, a.iFirstChild);
    EXPECT_EQ(7, b.nStart);
    // For an empty element nEndStart is the offset of the slash, so it lies one before nStartEnd.
    // In an element with an end tag it lies after nStartEnd, as 13 against 2 shows for a.
    EXPECT_EQ(9, b.nEndStart);
    EXPECT_EQ(10, b.nStartEnd);
    EXPECT_EQ(10, b.nEndEnd);
    EXPECT_EQ(1, b.iParent);
    EXPECT_EQ(17, doc.GetRecord(0).nEndStart) << "the text length";
    EXPECT_EQ("", doc.ElementText(1)) << "an element with a child has no text";
    // The markup of an element takes in the line end that follows it, here offsets 11 and 12.
    EXPECT_EQ("<b/>\r\n", doc.ElementMarkup(2));
    EXPECT_EQ("<a>\r\n  <b/>\r\n</a>", doc.ElementMarkup(1));
}

TEST(XmlDocumentParse, ErrorTextFitsItsBuffer)
{
    CXmlDocument doc;
    const std::string name(400, 'n');
    EXPECT_FALSE(doc.SetText(("<" + name + ">").c_str()));
    // Messages are cut at 299 bytes. The prefix "End tag of " takes 11, which leaves room for 288
    // of the 400 letters.
    EXPECT_EQ(299u, doc.GetError().size());
    EXPECT_EQ(("End tag of " + name).substr(0, 299), doc.GetError());

    // A two-byte character across the cut is left out whole.
    const std::string wide = std::string(287, 'w') + "\xC3\xA9";
    EXPECT_FALSE(doc.SetText(("<" + wide + ">").c_str()));
    EXPECT_EQ("End tag of " + std::string(287, 'w'), doc.GetError());
}

// Parsing, checking, copying and removing must all cope with this depth. Code that recursed once
// per level could exhaust the stack here.
TEST(XmlDocumentParse, HundredThousandNestedElements)
{
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";

    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText(text.c_str()));
    EXPECT_EQ(depth + 1, doc.GetRecordCount());
    // Records are numbered in the order of their start tags, so in a plain chain record n has
    // parent n - 1 and starts at 3 * (n - 1). The deepest starts at 299997.
    EXPECT_EQ(depth - 1, doc.GetRecord(depth).iParent);
    EXPECT_EQ(3 * (depth - 1), doc.GetRecord(depth).nStart);
    ExpectConsistent(doc);

    CXmlDocument copy;
    copy = doc;
    ASSERT_TRUE(copy.FindSibling("e"));
    // Removing the root has to retire the whole chain below it, not just its own record; the live
    // count of 0 checks that.
    ASSERT_TRUE(copy.RemoveElement());
    EXPECT_EQ("", copy.GetText());
    EXPECT_EQ(0, LiveElements(copy));
    ExpectConsistent(copy);

    // The start tags fill the first 300000 characters, so cutting there drops all the end tags and
    // leaves every element open.
    text.resize(3 * depth); // start tags only
    EXPECT_FALSE(doc.SetText(text.c_str()));
    EXPECT_EQ("End tag of e element not found", doc.GetError());
}

TEST(XmlDocumentEscapes, UnescapeAndEscape)
{
    // Each pair is input and expected result. A reference that is unknown, malformed or unfinished
    // stays as written. At most seven characters may stand between the ampersand and the
    // semicolon: "#x1F600" has seven and is decoded, "#x10FFFF" has eight and is not. Zero and
    // surrogate values are also left alone, and the hexadecimal marker must be a lower-case x.
    const std::pair<const char *, const char *> cases[] = {
        {"&amp;", "&"},
        {"&#65;", "A"},
        {"&#x42;", "B"},
        {"&lt;&gt;&apos;&quot;", "<>'\""},
        {"&nbsp; &", "&nbsp; &"},
        {"a&b", "a&b"},
        {"&#233;&#x20AC;", "\xC3\xA9\xE2\x82\xAC"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"&#xFFFFF;", "\xF3\xBF\xBF\xBF"},
        {"&#0;", "&#0;"},
        {"&#xD800;&#xDFFF;", "&#xD800;&#xDFFF;"},
        {"&#x10FFFF;", "&#x10FFFF;"}, // semicolon beyond seven characters
        {"&#12345678;", "&#12345678;"},
        {"&#xZ;&#X41;&#;&#x;", "&#xZ;&#X41;&#;&#x;"},
        {"&#65", "&#65"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.second, CXmlDocument::Unescape(c.first)) << c.first;

    // Quotes are harmless between tags and stay as they are. In an attribute both kinds are
    // escaped, so the value fits whichever quote encloses it.
    EXPECT_EQ("&lt;a&amp;b&gt;'\"", CXmlDocument::EscapeText("<a&b>'\""));
    EXPECT_EQ("&lt;a&amp;b&gt;&apos;&quot;", CXmlDocument::EscapeAttribute("<a&b>'\""));
}

TEST(XmlDocumentNavigation, FindEnterLeave)
{
    CXmlDocument doc;
    // Record numbers follow the start tags: r is 1, the first a is 2, b is 3, the second a is 4, c
    // is 5 and d is 6.
    ASSERT_TRUE(doc.SetText("<r><a n='1'/><b/><a n='2'><c/><d/></a></r>"));
    EXPECT_TRUE(doc.FindChild()) << "without a current position the root becomes current";
    EXPECT_EQ("r", doc.ElementName());
    EXPECT_EQ(2, doc.GetChildPosition()) << "the first child";
    EXPECT_TRUE(doc.EnterElement());
    EXPECT_EQ("a", doc.ElementName()) << "the child becomes current";

    // The search begins after the current element, so it passes b and finds the second a rather
    // than the one it stands on.
    EXPECT_TRUE(doc.FindSibling("a"));
    EXPECT_EQ("2", doc.Attribute(doc.GetCurrentPosition(), "n"));
    const int second = doc.GetCurrentPosition();

    // No wrap: a miss keeps the positions.
    EXPECT_TRUE(doc.FindChild("d"));
    const int d = doc.GetChildPosition();
    EXPECT_FALSE(doc.FindSibling("b"));
    EXPECT_EQ(second, doc.GetCurrentPosition());
    EXPECT_EQ(d, doc.GetChildPosition());
    // Wrap: searched again from the first of the level.
    EXPECT_TRUE(doc.FindSibling("b", true));
    EXPECT_EQ("b", doc.ElementName());
    EXPECT_EQ(0, doc.GetChildPosition());
    // A wrapped miss leaves no current position.
    EXPECT_FALSE(doc.FindSibling("zzz", true));
    EXPECT_EQ(0, doc.GetCurrentPosition());
    EXPECT_EQ(0, doc.GetCurrentKind());
    EXPECT_EQ("", doc.ElementName());

    // The miss cleared the current position but not the parent, so the search begins again with
    // the first child of r.
    EXPECT_TRUE(doc.FindSibling());
    EXPECT_EQ("1", doc.Attribute(doc.GetCurrentPosition(), "n"));
    EXPECT_TRUE(doc.LeaveElement());
    EXPECT_EQ("r", doc.ElementName());
    EXPECT_FALSE(doc.LeaveElement()) << "the root has no parent position";

    EXPECT_TRUE(doc.SavePosition("at r"));
    doc.ResetPosition();
    EXPECT_EQ(0, doc.GetCurrentPosition());
    EXPECT_TRUE(doc.RestorePosition("at r"));
    EXPECT_EQ("r", doc.ElementName());
    EXPECT_FALSE(doc.RestorePosition("never saved"));
    EXPECT_FALSE(doc.SavePosition(nullptr));
    EXPECT_FALSE(doc.RestorePosition(nullptr));
    doc.ResetMainPosition();
    EXPECT_EQ(0, doc.GetCurrentPosition());
    // With neither a current element nor a child there is nothing to enter.
    EXPECT_FALSE(doc.EnterElement());
}

TEST(XmlDocumentRead, AttributesAndText)
{
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText("<r x=\"1 &amp; 2\" xy='q' y=3 z=\"&lt;\"><![CDATA[a&amp;<b>]]></r>"));
    ASSERT_TRUE(doc.FindSibling("r"));
    const int r = doc.GetCurrentPosition();
    EXPECT_EQ("1 & 2", doc.Attribute(r, "x"));
    // Names must match in full: x and xy share a first letter but keep separate values.
    EXPECT_EQ("q", doc.Attribute(r, "xy"));
    EXPECT_EQ("", doc.Attribute(r, "y")) << "values must be quoted";
    EXPECT_EQ("<", doc.Attribute(r, "z"));
    EXPECT_EQ("", doc.Attribute(r, "w"));
    // This call takes an index but no element, and reads from the current one, so it depends on
    // the FindSibling above. An index past the last attribute gives an empty name.
    EXPECT_EQ("x", doc.AttributeNameAt(0));
    EXPECT_EQ("xy", doc.AttributeNameAt(1));
    EXPECT_EQ("", doc.AttributeNameAt(9));
    EXPECT_EQ("a&amp;<b>", doc.ElementText(r)) << "CDATA is not unescaped";

    ASSERT_TRUE(doc.SetText("<r>  a &lt; b  </r>"));
    EXPECT_EQ("  a < b  ", doc.ElementText(1));
    // The document has records 0 and 1. So 0 is the document itself, 2 is the first number past
    // the end, and -1 and 1000 lie well outside.
    for (int bad : {-1, 0, 2, 1000}) {
        EXPECT_EQ("", doc.ElementText(bad));
        EXPECT_EQ("", doc.ElementMarkup(bad));
        EXPECT_EQ("", doc.Attribute(bad, "x"));
        EXPECT_FALSE(doc.SetAttribute(bad, "x", "1"));
        EXPECT_FALSE(doc.SetElementText(bad, "x"));
    }
}

TEST(XmlDocumentEdit, AddElementsWithTheirBytes)
{
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText("<r/>"));
    EXPECT_FALSE(doc.AppendElement("second")) << "one root only";
    EXPECT_EQ("<r/>", doc.GetText());

    ASSERT_TRUE(doc.FindSibling("r"));
    // Entering an element without children succeeds: r becomes the parent and no element is
    // current. The next AppendElement then adds inside r, which turns "<r/>" into a start and an
    // end tag.
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_TRUE(doc.AppendElement("a", "1 & 2"));
    EXPECT_EQ("<r>\r\n<a>1 &amp; 2</a>\r\n</r>", doc.GetText());
    EXPECT_TRUE(doc.AppendElement("c"));
    // Each added element becomes current, so "before" here means before c, and b lands between a
    // and c.
    EXPECT_TRUE(doc.AppendElementBefore("b"));
    EXPECT_EQ("<r>\r\n<a>1 &amp; 2</a>\r\n<b/>\r\n<c/>\r\n</r>", doc.GetText());
    EXPECT_EQ("b", doc.ElementName());
    EXPECT_TRUE(doc.AppendChildElement("b1"));
    EXPECT_TRUE(doc.AppendChildElement("b2", "v"));
    EXPECT_EQ("<r>\r\n<a>1 &amp; 2</a>\r\n<b>\r\n<b1/>\r\n<b2>v</b2>\r\n</b>\r\n<c/>\r\n</r>", doc.GetText());
    ExpectConsistent(doc);

    // A parent with nothing between its tags gets a line end first.
    ASSERT_TRUE(doc.SetText("<r><p></p></r>"));
    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindSibling("p"));
    ASSERT_TRUE(doc.AppendChildElement("q"));
    EXPECT_EQ("<r><p>\r\n<q/>\r\n</p></r>", doc.GetText());
    ExpectConsistent(doc);

    // The position is inside r, where a valid name would be accepted, so the refusals come from
    // the names alone. The text check below shows that none left a trace.
    for (const char *bad : {static_cast<const char *>(nullptr), "", "a b", "a>", "a/", "'a'", "a=b", "a[1]"})
        EXPECT_FALSE(doc.AppendElement(bad)) << (bad ? bad : "null");
    EXPECT_EQ("<r><p>\r\n<q/>\r\n</p></r>", doc.GetText());
}

TEST(XmlDocumentEdit, ElementTextAndAttributes)
{
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText("<r><a/><b k='old'>x</b><c><d/></c></r>"));
    // Record numbers in start tag order; d is 5. They stay valid through the edits below, although
    // the offsets behind them shift.
    const int a = 2, b = 3, c = 4;
    EXPECT_TRUE(doc.SetElementText(a, "1<2"));
    EXPECT_EQ("<r><a>1&lt;2</a><b k='old'>x</b><c><d/></c></r>", doc.GetText());
    EXPECT_EQ("1<2", doc.ElementText(a));
    // The sequence would close a CDATA section early, so the text is written escaped instead and
    // the call still succeeds.
    EXPECT_TRUE(doc.SetElementText(b, "x]]>y", true)) << "CDATA cannot hold ]]>";
    EXPECT_TRUE(doc.SetElementText(a, "<raw>", true));
    EXPECT_EQ("<r><a><![CDATA[<raw>]]></a><b k='old'>x]]&gt;y</b><c><d/></c></r>", doc.GetText());
    EXPECT_EQ("<raw>", doc.ElementText(a));
    EXPECT_EQ("x]]>y", doc.ElementText(b));
    EXPECT_FALSE(doc.SetElementText(c, "x")) << "an element with children";
    EXPECT_FALSE(doc.SetElementText(0, "x"));

    // An existing attribute keeps its own quote character, here the apostrophe, while a new one
    // goes last with double quotes. The text set in a has already moved b, so this also relies on
    // shifted offsets.
    EXPECT_TRUE(doc.SetAttribute(b, "k", "new \"q\" & 'a'"));
    EXPECT_TRUE(doc.SetAttribute(b, "n", -42));
    EXPECT_TRUE(doc.SetAttribute(5, "e", "1")) << "an empty element";
    EXPECT_EQ("<r><a><![CDATA[<raw>]]></a><b k='new &quot;q&quot; &amp; &apos;a&apos;' n=\"-42\">x]]&gt;y</b>"
              "<c><d e=\"1\"/></c></r>",
              doc.GetText());
    EXPECT_EQ("new \"q\" & 'a'", doc.Attribute(b, "k"));
    EXPECT_FALSE(doc.SetAttribute(b, "bad name", "1"));
    ExpectConsistent(doc);

    // Without a record number the call works on the current element. The edits above went by
    // number and set no position.
    EXPECT_FALSE(doc.SetAttribute("k", "v")) << "no current element";
    ASSERT_TRUE(doc.FindSibling("r"));
    EXPECT_TRUE(doc.SetAttribute("top", 7));
    EXPECT_EQ("7", doc.Attribute(1, "top"));
    ExpectConsistent(doc);
}

TEST(XmlDocumentEdit, InsertMarkup)
{
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText("<r>\r\n<a/>\r\n</r>"));
    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.FindChild("a"));
    // Just the element is taken over; the comment, text and processing instruction before it are
    // dropped. With the last argument true it goes under the current element and becomes the child
    // position. No line end is added after it.
    EXPECT_TRUE(doc.InsertMarkup("<!-- dropped -->text <?pi?><m k='v'><n/></m>", false, true));
    EXPECT_EQ("<r>\r\n<a/>\r\n<m k='v'><n/></m></r>", doc.GetText());
    EXPECT_EQ("v", doc.Attribute(doc.GetChildPosition(), "k"));
    ExpectConsistent(doc);

    // Taken after the successful insertion, so each failure below must restore exactly this text
    // and record count.
    const std::string before = doc.GetText();
    const int records = doc.GetRecordCount();
    const std::pair<const char *, const char *> failures[] = {
        {"<m><n></m>", "End tag does not correspond to n"},
        {"<r>", "End tag of r element not found"}, // cannot borrow the parent's end tag
        {"no element", "Element tag not found"},
    };
    for (const auto &f : failures) {
        EXPECT_FALSE(doc.InsertMarkup(f.first, false, true)) << f.first;
        EXPECT_EQ(f.second, doc.GetError()) << f.first;
        EXPECT_EQ(before, doc.GetText());
        EXPECT_EQ(records, doc.GetRecordCount());
        ExpectConsistent(doc);
    }

    // Into an empty parent, and back out on failure.
    ASSERT_TRUE(doc.SetText("<r><e/></r>"));
    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.FindChild("e"));
    ASSERT_TRUE(doc.EnterElement());
    // The first call makes e current; the second makes e the parent with nothing current, so the
    // markup goes inside e.
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_FALSE(doc.InsertMarkup("<x>"));
    // The empty tag has to be opened to take markup, so a failed insertion must also leave it in
    // its short form.
    EXPECT_EQ("<r><e/></r>", doc.GetText());
    EXPECT_TRUE(doc.InsertMarkup("<x>1</x>", true));
    EXPECT_EQ("<r><e>\r\n<x>1</x></e></r>", doc.GetText());
    EXPECT_EQ("1", doc.ElementText(doc.GetCurrentPosition()));
    ExpectConsistent(doc);
}

TEST(XmlDocumentEdit, RemoveElements)
{
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText("<r>\r\n  <a/>\r\n  <b><c/></b>\r\n  <d/>\r\n</r>"));
    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindSibling("b"));
    EXPECT_TRUE(doc.RemoveElement());
    // The white space after b, up to the next tag, goes with it, while the indent before b stays
    // and now serves d. Without this the line of d would be indented twice.
    EXPECT_EQ("<r>\r\n  <a/>\r\n  <d/>\r\n</r>", doc.GetText());
    EXPECT_EQ("a", doc.ElementName()) << "the previous sibling takes its place";
    ASSERT_TRUE(doc.RemoveElement());
    // With no previous sibling nothing becomes current, even though d still follows.
    EXPECT_EQ(0, doc.GetCurrentPosition());
    EXPECT_EQ("<r>\r\n  <d/>\r\n</r>", doc.GetText());
    ExpectConsistent(doc);

    doc.ResetPosition();
    // After the reset this makes the root current again and d its child, as RemoveChild needs.
    ASSERT_TRUE(doc.FindChild("d"));
    EXPECT_TRUE(doc.RemoveChild());
    EXPECT_EQ(0, doc.GetChildPosition());
    // The line end after d is removed with it, but the indent before d remains.
    EXPECT_EQ("<r>\r\n  </r>", doc.GetText());
    EXPECT_FALSE(doc.RemoveChild());
    ExpectConsistent(doc);
}

TEST(XmlDocumentPositions, RetiredAndMergedPositionsCountAsNone)
{
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText("<r><a/><b/></r>"));
    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindSibling("b"));
    const int b = doc.GetCurrentPosition();
    ASSERT_TRUE(doc.SavePosition("at b"));
    ASSERT_TRUE(doc.RemoveElement());
    EXPECT_FALSE(doc.IsLiveElement(b));
    // Restoring succeeds because the name is known, yet the removed element is not brought back:
    // the position reads as none, and the edit below is refused.
    EXPECT_TRUE(doc.RestorePosition("at b"));
    EXPECT_EQ(0, doc.GetCurrentPosition());
    EXPECT_EQ("", doc.ElementName());
    EXPECT_FALSE(doc.SetAttribute("x", "1"));
    EXPECT_EQ("", doc.Attribute(b, "x"));
    EXPECT_EQ("<r><a/></r>", doc.GetText());

    // A copy takes the other's saves, and the other's wins a shared name; a
    // save of its own that names nothing in the new records counts as none.
    CXmlDocument deep;
    // Records are x 1, y 2, z 3 and w 4. The saved position therefore has parent 3 and current 4,
    // two numbers that mean something else in doc.
    ASSERT_TRUE(deep.SetText("<x><y><z><w/></z></y></x>"));
    ASSERT_TRUE(deep.FindSibling("x") && deep.EnterElement() && deep.FindChild("z") && deep.EnterElement());
    ASSERT_TRUE(deep.FindChild("w") && deep.EnterElement());
    ASSERT_EQ(3, deep.GetParentPosition());
    ASSERT_EQ(4, deep.GetCurrentPosition());
    ASSERT_TRUE(deep.SavePosition("deep"));
    ASSERT_TRUE(deep.SavePosition("shared"));
    // Nothing is current in doc after the restore above, but its parent is still r, so a can be
    // found. The name "shared" now exists in both documents with different positions.
    ASSERT_TRUE(doc.FindSibling("a", true));
    ASSERT_TRUE(doc.SavePosition("shared"));
    // The copied records run from 0 to 3, with the removed b as 3. The old save "deep" points at 3
    // and 4, which tests both a retired record and a number out of range.
    deep = doc;
    EXPECT_EQ("<r><a/></r>", deep.GetText());
    EXPECT_TRUE(deep.RestorePosition("shared"));
    EXPECT_EQ("a", deep.ElementName());
    EXPECT_TRUE(deep.RestorePosition("deep"));
    EXPECT_EQ(0, deep.GetParentPosition()) << "record 3 of the copy was removed";
    EXPECT_EQ(0, deep.GetCurrentPosition()) << "record 4 is beyond the copied records";
    EXPECT_EQ(0, deep.GetChildPosition());
    ExpectConsistent(deep);
}

TEST_F(XmlDocumentFiles, SaveAndLoadByteForByte)
{
    // The explicit length is needed because a plain literal would stop at the zero byte. The
    // literal holds 29 characters, so a length of 30 also takes its terminator and the text ends
    // with a second zero byte.
    const std::string text = std::string("<?xml version=\"1.0\"?>\r\n<r a='\xC3\xA9'>\r\n\t<b>x</b>\n<c/>\r\n</r>\r\n") +
                             std::string("<!-- \0 after a zero byte -->\n", 30);
    const std::string first = Path("first.xml"), second = Path("second.xml");
    Write(first, text);

    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(first.c_str()));
    EXPECT_EQ(text, doc.GetText());
    ASSERT_TRUE(doc.SaveFile(second.c_str()));
    EXPECT_EQ(text, Read(second));

    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.FindChild("b"));
    // An edit in the middle must move the rest by its length and keep the zero bytes, which the
    // second round trip checks.
    ASSERT_TRUE(doc.SetElementText(doc.GetChildPosition(), "y"));
    ASSERT_TRUE(doc.SaveFile(second.c_str()));
    CXmlDocument again;
    ASSERT_TRUE(again.LoadFile(second.c_str()));
    EXPECT_EQ(doc.GetText(), again.GetText());
    EXPECT_EQ(doc.GetText(), Read(second));
}

TEST_F(XmlDocumentFiles, FailuresLeaveAnEmptyDocument)
{
    const std::string bad = Path("bad.xml"), empty = Path("empty.xml"), big = Path("big.xml");
    Write(bad, "<r><x></r>");
    Write(empty, "");
    Write(big, "<r>" + std::string(100, ' ') + "</r>");

    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText("<keep/>"));
    EXPECT_FALSE(doc.LoadFile(bad.c_str()));
    // Unlike SetText, which keeps text it could not parse, a failed load leaves no text; the parse
    // message remains.
    EXPECT_EQ("", doc.GetText());
    EXPECT_FALSE(doc.HasRoot());
    EXPECT_EQ("End tag does not correspond to x", doc.GetError());
    // An empty file, a missing one and a directory. The document is refilled before each load, so
    // an empty text afterwards is the work of that load.
    for (const std::string &path : {empty, dir + "/missing.xml", dir}) {
        ASSERT_TRUE(doc.SetText("<keep/>"));
        EXPECT_FALSE(doc.LoadFile(path.c_str())) << path;
        EXPECT_EQ("", doc.GetText()) << path;
    }
    {
        // The file has 3 + 100 + 4 = 107 bytes, above the limit of 64. The braces end the limit,
        // so the same file loads afterwards.
        TextLimit limit(64);
        ASSERT_TRUE(doc.SetText("<keep/>"));
        EXPECT_FALSE(doc.LoadFile(big.c_str()));
        EXPECT_EQ("", doc.GetText());
    }
    EXPECT_TRUE(doc.LoadFile(big.c_str()));

    // An empty document writes an empty file; an unopenable path fails.
    const std::string out = Path("out.xml");
    Write(out, "old");
    CXmlDocument none;
    EXPECT_TRUE(none.SaveFile(out.c_str()));
    EXPECT_EQ("", Read(out));
    // Missing parent folders are not created.
    EXPECT_FALSE(doc.SaveFile((dir + "/no/such/folder.xml").c_str()));
}

TEST(XmlDocumentLimits, TextsTooLargeAreRefusedWithNothingChanged)
{
    TextLimit limit(40);
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText("<r><a/></r>"));
    // This text has 47 bytes against a limit of 40. It is refused before anything is replaced,
    // whereas text that fails to parse does replace the old one.
    EXPECT_FALSE(doc.SetText(("<r>" + std::string(40, 'x') + "</r>").c_str()));
    EXPECT_EQ("<r><a/></r>", doc.GetText());
    EXPECT_EQ("Text too large for the document", doc.GetError());

    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.FindChild("a"));
    const int a = doc.GetChildPosition();
    const std::string big(30, 'v');
    // The document holds 11 bytes, and each edit below would pass 40. The smallest is the element
    // text: 4 bytes of "<a/>" become 37, which makes 44.
    EXPECT_FALSE(doc.AppendChildElement("b", big.c_str()));
    EXPECT_FALSE(doc.SetElementText(a, big.c_str()));
    EXPECT_FALSE(doc.SetAttribute(a, "k", big.c_str()));
    EXPECT_FALSE(doc.InsertMarkup(("<m>" + big + "</m>").c_str(), false, true));
    EXPECT_EQ("<r><a/></r>", doc.GetText());
    EXPECT_EQ(3, doc.GetRecordCount());
    ExpectConsistent(doc);
    // Adds 6 bytes for a total of 17, which shows that the refusals left the document usable.
    EXPECT_TRUE(doc.SetAttribute(a, "k", "v"));
}

TEST(XmlDocumentLimits, RequestThatCannotHoldItsCommandIsNotBuilt)
{
    CXmlDocument request;
    ASSERT_TRUE(BuildConfigCmdRequest(request, ""));
    // Measured with an empty command, so exactly 10 bytes remain for one. The letter c needs no
    // escaping and takes one byte: ten reach the limit and are accepted, eleven pass it.
    TextLimit limit(request.GetText().size() + 10);
    EXPECT_TRUE(BuildConfigCmdRequest(request, std::string(10, 'c').c_str()));
    EXPECT_FALSE(BuildConfigCmdRequest(request, std::string(11, 'c').c_str()));
}

TEST(XmlDocumentConfigCmd, RequestBytesAndPositions)
{
    CXmlDocument doc;
    ASSERT_TRUE(BuildConfigCmdRequest(doc, "set <x> & \"y\" 'z'"));
    // The spaces inside the encoding names and before the table tag are part of the expected
    // bytes, so tidying them would change the request.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF - 8\"?>\r\n"
              " <table>\r\n"
              "<head version=\"1.0\" charset=\"utf - 8\"/>\r\n"
              "<params configCmd=\"set &lt;x&gt; &amp; &quot;y&quot; &apos;z&apos;\"/>\r\n"
              "<data/>\r\n"
              "</table>",
              doc.GetText());
    ExpectConsistent(doc);

    // The caller adds its children inside "data".
    ASSERT_TRUE(doc.AppendElement("item", "1"));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF - 8\"?>\r\n"
              " <table>\r\n"
              "<head version=\"1.0\" charset=\"utf - 8\"/>\r\n"
              "<params configCmd=\"set &lt;x&gt; &amp; &quot;y&quot; &apos;z&apos;\"/>\r\n"
              "<data>\r\n<item>1</item>\r\n</data>\r\n"
              "</table>",
              doc.GetText());
    ExpectConsistent(doc);

    CXmlDocument plain;
    ASSERT_TRUE(BuildConfigCmdRequest(plain, nullptr));
    // A null command gives an empty attribute; the attribute itself is still written.
    EXPECT_NE(std::string::npos, plain.GetText().find("<params configCmd=\"\"/>"));
}
