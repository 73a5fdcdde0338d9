// The XML document: parsing with its messages and offsets, navigation,
// reading, and the splice builder.
#include <gtest/gtest.h>

#include <string>

#include "SgwTestSupport.h"
#include "sgw_xml_doc.h"
#include "sgw_xml_doc_check.h"

namespace {

// Takes the reason from the checker and prints it with the document's text, since a failure is
// reported at this line and not at the caller's. The expectation is non-fatal, so a loop over
// cases goes on to the next one.
void ExpectConsistent(const SgwXmlDoc &doc)
{
    std::string why;
    EXPECT_TRUE(CheckXmlDocConsistency(doc, &why)) << why << "\n" << doc.Text();
}

} // namespace

// Messages are compared in full, offsets included, so a change of wording or of the reported
// position fails here. Most offsets point at the "<" of the faulty tag. A mismatched end tag is
// reported one further on: in "<a><b></a>" the end tag starts at 6 and the message says 7, whereas
// the stray "</x>" in "<r></x></r>" is given as 3, its "<". An unfinished doctype is named as the
// fault if an element came before it; with no element at all, "No root element" is reported
// instead.
TEST(SgwXmlDocParse, MessagesAndOffsets)
{
    struct Case
    {
        const char *text;
        bool wellFormed;
        // The whole expected result string, which is empty for a well-formed document.
        const char *result;
    } cases[] = {
        {"", false, "Empty document"},
        {"<?xml version=\"1.0\"?>", false, "No root element"},
        {"<a>1</a><b/>", false, "Root element has sibling"},
        {"<a><b></a>", false, "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
        {"<r></x></r>", false, "No start tag for end tag 'x' at offset 3"},
        {"<r><1/></r>", false, "Incorrect tag name character at offset 3"},
        {"<r><!-- x</r>", false, "Comment at offset 3 unterminated"},
        {"<r><!-x></r>", false, "Incorrect comment tag at offset 3"},
        {"<r><![X[a]]></r>", false, "Incorrect tag at offset 3"},
        {"<r><!Q></r>", false, "Incorrect ! tag at offset 3"},
        {"<r><![CDATA[x</r>", false, "CDATA Section at offset 3 unterminated"},
        {"<r><?pi x</r>", false, "Processing instruction at offset 3 unterminated"},
        {"<r><a b='>", false, "Element tag at offset 3 unterminated"},
        {"<r></r", false, "Element end tag at offset 3 unterminated"},
        {"<r>", false, "Element 'r' at offset 0 not ended"},
        {"<r><a><b></r>", false, "End tag 'r' at offset 10 does not match start tag 'b' at offset 6"},
        {"<!DOCTYPE r [<!ELEMENT r (#PCDATA)> <!-- c -->]><r/>", true, ""},
        {"<!DOCTYPE r [<!DOCTYPE x>]><r/>", false, "Incorrect ! tag at offset 13"},
        {"<r/><!DOCTYPE r [<!ELEMENT r", false, "Doctype at offset 4 unterminated"},
        {"<!DOCTYPE r [<!ELEMENT r", false, "No root element"},
        {"<?xml version=\"1.0\"?>\r\n<r a=\"x>y\" b='\"'><c/><!-- <d> --><![CDATA[<e>]]></r>\r\n", true, ""},
        {"<?><r/>", true, ""},
        {"<r>< ></r>", false, "Incorrect tag name character at offset 3"},
        {"<r><", false, "tag at offset 3 unterminated"},
    };
    for (const Case &c : cases) {
        SgwXmlDoc doc;
        EXPECT_EQ(c.wellFormed, doc.SetText(c.text)) << c.text;
        EXPECT_EQ(c.result, doc.Result()) << c.text;
        // Runs for the malformed cases too: a failed parse must still leave a table that agrees
        // with the text, because navigation and building remain possible on it.
        ExpectConsistent(doc);
    }
}

// A document built without text must report the same result as one given an empty string, so
// callers can read Result() before any SetText.
TEST(SgwXmlDocParse, DefaultDocumentIsParsedEmpty)
{
    SgwXmlDoc doc;
    EXPECT_EQ("Empty document", doc.Result());
    EXPECT_FALSE(doc.IsWellFormed());
    EXPECT_EQ("", doc.Text());
}

TEST(SgwXmlDocParse, UnmatchedTagsKeepTheTreeAsFarAsTheTextAllows)
{
    SgwXmlDoc doc;
    ASSERT_FALSE(doc.SetText("<a><b></a>"));
    // SetText puts the cursor back before the first top-level element, so each search after a new
    // text starts from the top even though the same object is reused.
    ASSERT_TRUE(doc.FindSibling("a"));
    ASSERT_TRUE(doc.FindChild("b"));
    const XmlElementRecord &b = doc.Record(doc.CursorChild());
    EXPECT_EQ(3, b.nStart);
    EXPECT_EQ(b.nStartTagLen, b.nLength); // keeps only its start tag
    EXPECT_TRUE(b.nFlags & SgwXmlDoc::MNF_NONENDED);

    ASSERT_FALSE(doc.SetText("<r></x></r>"));
    ASSERT_TRUE(doc.FindSibling("r"));
    // 11 is the whole text: 3 for "<r>", 4 for the stray "</x>" and 4 for "</r>". The stray tag
    // sets the bad-data flag on r but does not shorten it.
    EXPECT_EQ(11, doc.Record(doc.CursorCurrent()).nLength); // r still ends normally
    EXPECT_TRUE(doc.Record(doc.CursorCurrent()).nFlags & SgwXmlDoc::MNF_ILLDATA);

    // A not-ended element's children follow it as siblings.
    ASSERT_FALSE(doc.SetText("<r><a><b/><c/></r>"));
    ASSERT_TRUE(doc.FindSibling("r"));
    // EnterElement leaves the cursor before the first child, so the loop's first FindSibling()
    // lands on a. As a has no end tag, b and c are met at the same level, giving "abc" rather than
    // just "a".
    ASSERT_TRUE(doc.EnterElement());
    std::string names;
    while (doc.FindSibling())
        names += doc.ElementName();
    EXPECT_EQ("abc", names);
    ExpectConsistent(doc);

    // Two top-level elements are both in the table.
    ASSERT_FALSE(doc.SetText("<a>1</a><b/>"));
    EXPECT_TRUE(doc.FindSibling("a"));
    EXPECT_EQ("1", doc.ElementData());
    EXPECT_TRUE(doc.FindSibling("b"));
}

TEST(SgwXmlDocParse, DeepNestingAndLongTagsParse)
{
    const int depth = 200000; // far beyond any call stack
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    // 200,000 levels make 1.4 million characters of tags. Parsing or checking this with one call
    // per level would exhaust the stack, so neither may become recursive.
    SgwXmlDoc doc;
    EXPECT_TRUE(doc.SetText(text.c_str())) << doc.Result();
    ExpectConsistent(doc);

    // Start and end tags beyond 1 MB and 512 bytes keep exact spans.
    std::string name(600, 'n');
    std::string big = "<r><" + name + " v=\"" + std::string(1100000, 'x') + "\">t</" + name + "></r>";
    EXPECT_TRUE(doc.SetText(big.c_str())) << doc.Result();
    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.FindChild(name.c_str()));
    EXPECT_EQ("t", doc.ChildData());
    // An end tag is its name plus three characters, "</" and ">", so 603 here.
    EXPECT_EQ(int32_t(name.size() + 3), doc.Record(doc.CursorChild()).nEndTagLen);
    ExpectConsistent(doc);

    // Deep nesting that never ends is closed without recursion too, each
    // element's children moving up once.
    std::string open = "<x>";
    for (int i = 0; i < depth; ++i)
        open += "<b>";
    open += "</x>";
    EXPECT_FALSE(doc.SetText(open.c_str()));
    // "</x>" starts at 3 * depth + 3, and the reported offset is one past that. The innermost b,
    // the start tag it is compared with, starts at 3 + 3 * (depth - 1), which is 3 * depth.
    EXPECT_EQ("End tag 'x' at offset " + std::to_string(3 * depth + 4) + " does not match start tag 'b' at offset " +
                  std::to_string(3 * depth),
              doc.Result());
    ExpectConsistent(doc);
    // Drops the four characters of "</x>", so that no end tag is left in the text at all.
    open.resize(open.size() - 4);
    EXPECT_FALSE(doc.SetText(open.c_str()));
    // Every element closed as not ended: they all end up top-level.
    EXPECT_EQ("Root element has sibling", doc.Result());
    ExpectConsistent(doc);
}

// A reference that can't be decoded stays in the data as written: zero, no digits, no semicolon, a
// surrogate such as D800, or a value above 10FFFF. Decoded ones come out as UTF-8, so B0 gives two
// bytes and 1F600 four. CDATA is copied without unescaping. Blank text beside a comment or CDATA
// section is dropped, while blanks in a run that holds other characters are kept, as in " z ".
TEST(SgwXmlDocRead, ElementDataUnescapesAndJoinsCData)
{
    struct Case
    {
        const char *text;
        const char *data;
    } cases[] = {
        {"<a>&lt;&amp;&gt;&apos;&quot;</a>", "<&>'\""},
        {"<a>&#65;&#x42;&#0;&#x;&#65</a>", "AB&#0;&#x;&#65"},
        {"<a>&#xB0;&#x20AC;</a>", "\xC2\xB0\xE2\x82\xAC"},
        {"<a>&#x1F600;&#x10FFFF;&#x110000;&#xD800;</a>", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF&#x110000;&#xD800;"},
        {"<a>&#1234567890;</a>", "&#1234567890;"},
        {"<a>x<![CDATA[<y>&amp;]]> z </a>", "x<y>&amp; z "},
        {"<a> <!-- c --> <![CDATA[k]]> </a>", "k"},
        {"<a><b/></a>", ""},
        {"<a/>", ""},
        {"<a>  spaced  </a>", "  spaced  "},
        {"<a>&amp</a>", "&amp"},
    };
    for (const Case &c : cases) {
        SgwXmlDoc doc(c.text);
        ASSERT_TRUE(doc.FindSibling()) << c.text;
        EXPECT_EQ(c.data, doc.ElementData()) << c.text;
    }
}

TEST(SgwXmlDocRead, Attributes)
{
    SgwXmlDoc doc("<a b = 'x' c d=\"&lt;q&quot;\" e=plain/>");
    ASSERT_TRUE(doc.FindSibling("a"));
    EXPECT_EQ("x", doc.ElementAttribute("b"));
    // A name without a value yields its own name, which sets it apart from a missing attribute,
    // whose result is empty.
    EXPECT_EQ("c", doc.ElementAttribute("c"));
    EXPECT_EQ("<q\"", doc.ElementAttribute("d"));
    EXPECT_EQ("plain/", doc.ElementAttribute("e")); // the "/" belongs to the unquoted value
    EXPECT_EQ("", doc.ElementAttribute("z"));
    // The name is compared up to the "=", so whatever follows it in the argument has no effect.
    EXPECT_EQ("x", doc.ElementAttribute("b=ignored tail"));
    // With the "/" taken into the value of e, the tag doesn't close itself. The element counts as
    // not ended, and its length is that of its start tag alone.
    EXPECT_EQ(doc.Record(doc.CursorCurrent()).nStartTagLen + 0, doc.Record(doc.CursorCurrent()).nLength);
    EXPECT_EQ("", doc.ElementContent()); // not an empty element but no end tag: nothing between
}

TEST(SgwXmlDocNavigate, FindSiblingWrapsOnlyWhenAsked)
{
    SgwXmlDoc doc("<r><Status>1</Status><Code>2</Code><Other/></r>");
    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindSibling("Code"));
    EXPECT_FALSE(doc.FindSibling("Status", false)); // before the current one
    EXPECT_EQ("2", doc.ElementData());              // cursor unchanged
    EXPECT_TRUE(doc.FindSibling("Status", true));
    EXPECT_EQ("1", doc.ElementData());
    EXPECT_TRUE(doc.FindSibling("Other", false));
    // A failed search that may wrap loses the position, unlike the failed search without wrapping
    // above, which kept Code current. Callers that need their place afterwards have to find it
    // again.
    EXPECT_FALSE(doc.FindSibling("Missing", true));
    EXPECT_EQ(0u, doc.CursorCurrent()); // before the first child now
    EXPECT_TRUE(doc.FindSibling("Status", false));
    EXPECT_TRUE(doc.LeaveElement());
    EXPECT_EQ("r", doc.ElementName());
    // r is top-level, so there is no parent to go to and the call reports false.
    EXPECT_FALSE(doc.LeaveElement());

    // FindChild, ChildData and ChildAttribute for the plug-in list.
    SgwXmlDoc list("<Plugins><Plugin id=\"orra\">orra/a.so</Plugin><Plugin id=\"ro8\">ro8/b.so</Plugin></Plugins>");
    // No FindSibling is needed first: on a fresh document the search goes through the root's
    // children. Each call continues behind the child found last, so repeating it walks the list
    // until it returns false.
    ASSERT_TRUE(list.FindChild("Plugin"));
    EXPECT_EQ("orra", list.ChildAttribute("id"));
    EXPECT_EQ("orra/a.so", list.ChildData());
    ASSERT_TRUE(list.FindChild("Plugin"));
    EXPECT_EQ("ro8/b.so", list.ChildData());
    EXPECT_FALSE(list.FindChild("Plugin"));
}

TEST(SgwXmlDocBuild, RequestExampleIsByteExactAndParsesBack)
{
    SgwXmlDoc doc;
    // The result is ignored on purpose of the sequence: a declaration alone has no root element
    // and so isn't well-formed, but its text is kept and elements can be appended behind it.
    doc.SetText("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n");
    EXPECT_TRUE(doc.AppendElement("Message"));
    // An appended element becomes the current one, so entering it makes the next appends its
    // children. For the same reason SetAttribute below acts on Pack, the last one added.
    EXPECT_TRUE(doc.EnterElement());
    EXPECT_TRUE(doc.AppendElement("Version", "3.0"));
    EXPECT_TRUE(doc.AppendElement("Pack"));
    doc.SetAttribute("type", "TGW");
    ExpectConsistent(doc);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
              "<Message>\r\n"
              "<Version>3.0</Version>\r\n"
              "<Pack type=\"TGW\"/>\r\n"
              "</Message>\r\n",
              doc.Text());

    SgwXmlDoc back(doc.Text().c_str());
    EXPECT_TRUE(back.IsWellFormed());
    ASSERT_TRUE(back.FindSibling("Message"));
    ASSERT_TRUE(back.EnterElement());
    EXPECT_TRUE(back.FindSibling("Version"));
    EXPECT_TRUE(back.FindSibling("Pack"));
    EXPECT_EQ("TGW", back.ElementAttribute("type"));
}

// The table grows to half again what is in use, so that building a request
// of a few elements never makes a whole segment of 65,536 records.
TEST(SgwXmlDocBuild, TableGrowsByHalfOfWhatIsInUse)
{
    SgwXmlDoc doc;
    doc.AppendElement("Message");
    doc.EnterElement();
    for (int i = 0; i < 40; ++i)
        doc.AppendElement("Item", i);
    // Index 0 stands for no element, so the count is 1 + Message + 40 items = 42. Half again as
    // much as 42 is 63, which keeps the table within the 64 checked next.
    EXPECT_EQ(42u, doc.NextFreeIndex());
    EXPECT_LE(doc.Capacity(), 64u);

    // A parse that outgrows its first estimate passes the segment's end.
    std::string text = "<a>";
    for (int i = 0; i < 70000; ++i)
        text += "<b/>";
    ASSERT_TRUE(doc.SetText((text + "</a>").c_str()));
    // Again index 0, then a and 70,000 b elements, which is past the 65,536 records of one
    // segment. The last b has index 70001 and starts four characters before the end of text, the
    // length of "<b/>".
    EXPECT_EQ(70002u, doc.NextFreeIndex());
    EXPECT_GE(doc.Capacity(), 70002u);
    EXPECT_EQ(text.size() - 4, static_cast<size_t>(doc.Record(70001).nStart));
}

// Quotes and apostrophes stay as they are in element text but are escaped in attribute values.
// Setting an attribute that exists replaces its value in place and keeps the order.
TEST(SgwXmlDocBuild, EscapingAndAttributes)
{
    SgwXmlDoc doc;
    doc.AppendElement("v", "<&''>");
    EXPECT_EQ("<v>&lt;&amp;''&gt;</v>\r\n", doc.Text());
    doc.SetAttribute("q", "a\"b'c");
    EXPECT_EQ("<v q=\"a&quot;b&apos;c\">&lt;&amp;''&gt;</v>\r\n", doc.Text());
    doc.SetAttribute("q", "new"); // replaces the value
    doc.SetAttribute("n", "1");
    EXPECT_EQ("<v q=\"new\" n=\"1\">&lt;&amp;''&gt;</v>\r\n", doc.Text());
    EXPECT_EQ("<&''>", doc.ElementData());
    // v was not entered, so the number goes behind it as a sibling.
    doc.AppendElement("num", -42);
    EXPECT_EQ("<v q=\"new\" n=\"1\">&lt;&amp;''&gt;</v>\r\n<num>-42</num>\r\n", doc.Text());
    ExpectConsistent(doc);

    SgwXmlDoc bare("<a x y='1'/>");
    ASSERT_TRUE(bare.FindSibling("a"));
    bare.SetAttribute("x", "2"); // a bare name gets its value
    bare.SetAttribute("y", "3");
    EXPECT_EQ("<a x=\"2\" y=\"3\"/>", bare.Text());
    ExpectConsistent(bare);
}

TEST(SgwXmlDocBuild, AppendIntoParentsOfEveryShape)
{
    SgwXmlDoc doc("<r><e></e><f>t</f></r>");
    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindSibling("e"));
    ASSERT_TRUE(doc.EnterElement());
    // e has separate start and end tags, so the child goes between them with a line break on both
    // sides; f and the end of r move along, which the consistency check verifies.
    doc.AppendElement("in"); // start and end tag with nothing between
    EXPECT_EQ("<r><e>\r\n<in/>\r\n</e><f>t</f></r>", doc.Text());
    ExpectConsistent(doc);
    ASSERT_TRUE(doc.LeaveElement());
    ASSERT_TRUE(doc.LeaveElement());
    doc.AppendElement("top"); // after the root
    EXPECT_EQ("<r><e>\r\n<in/>\r\n</e><f>t</f></r><top/>\r\n", doc.Text());
    ExpectConsistent(doc);
    // Building doesn't refuse a second top-level element; the fault shows when the text is parsed
    // again.
    EXPECT_FALSE(SgwXmlDoc(doc.Text().c_str()).IsWellFormed()); // now two top-level elements
}

TEST(SgwXmlDocBuild, Fragments)
{
    SgwXmlDoc doc("<r/>");
    ASSERT_TRUE(doc.FindSibling("r"));
    ASSERT_TRUE(doc.EnterElement());
    // The declaration and the line break after the fragment are not copied, and the empty "<r/>"
    // is opened into a start and an end tag to take the child.
    EXPECT_TRUE(doc.AppendFragment("<?xml version=\"1.0\"?>\r\n<f a=\"1\"><g>x</g></f>\r\n"));
    EXPECT_EQ("<r>\r\n<f a=\"1\"><g>x</g></f>\r\n</r>", doc.Text());
    EXPECT_EQ("f", doc.ElementName());
    ExpectConsistent(doc);

    // False reports that the fragment isn't well-formed by itself, not that nothing was inserted:
    // both elements go in behind f, and the first of them becomes current.
    EXPECT_FALSE(doc.AppendFragment("<h/><i/>"));
    EXPECT_EQ("<r>\r\n<f a=\"1\"><g>x</g></f>\r\n<h/><i/>\r\n</r>", doc.Text());
    EXPECT_EQ("h", doc.ElementName());
    ExpectConsistent(doc);

    EXPECT_FALSE(doc.AppendFragment("plain text"));
    // The text lands directly behind h, the current element, and so before i.
    EXPECT_EQ("<r>\r\n<f a=\"1\"><g>x</g></f>\r\n<h/>plain text<i/>\r\n</r>", doc.Text());
    EXPECT_EQ("h", doc.ElementName()); // nothing new to stand on
    ExpectConsistent(doc);

    // A broken fragment goes in as it is and its bad data marks the parent.
    EXPECT_FALSE(doc.AppendFragment("<k></z>"));
    ExpectConsistent(doc);
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_TRUE(doc.Record(doc.CursorCurrent()).nFlags & SgwXmlDoc::MNF_ILLDATA);

    SgwXmlDoc parsed(doc.Text().c_str());
    ASSERT_TRUE(parsed.FindSibling("r"));
    ASSERT_TRUE(parsed.EnterElement());
    std::string names;
    while (parsed.FindSibling())
        names += parsed.ElementName();
    // k went in behind h, hence before i. It has no end tag, so on parsing again i is not its
    // child but its sibling.
    EXPECT_EQ("fhki", names);
}

TEST(SgwXmlDocLoad, FileResultsAndMissingFiles)
{
    sgwtest::TempDir dir;
    SgwXmlDoc doc("<keep/>");
    EXPECT_FALSE(doc.LoadFile((dir / "missing.xml").c_str()));
    EXPECT_EQ("No such file or directory", doc.Result());
    // A failed read changes the result but leaves the earlier document in place.
    EXPECT_EQ("<keep/>", doc.Text());

    sgwtest::WriteAll(dir / "a.xml", "<a>1</a>\n");
    EXPECT_TRUE(doc.LoadFile((dir / "a.xml").c_str()));
    // The result starts with the file's size, here 8 characters and a newline. A parse error
    // follows after a comma, so after LoadFile an empty result can't be used as the sign of
    // success; the return value is.
    EXPECT_EQ("9 bytes", doc.Result());
    sgwtest::WriteAll(dir / "b.xml", "no markup");
    EXPECT_FALSE(doc.LoadFile((dir / "b.xml").c_str()));
    EXPECT_EQ("9 bytes, No root element", doc.Result());
    sgwtest::WriteAll(dir / "c.xml", "");
    EXPECT_FALSE(doc.LoadFile((dir / "c.xml").c_str()));
    EXPECT_EQ("0 bytes, Empty document", doc.Result());
}
