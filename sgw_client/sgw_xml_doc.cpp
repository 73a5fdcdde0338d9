/*
 * Parses XML text into a table of element records that hold offsets into that one text, and
 * answers lookups and edits from the text itself. Records refer to each other by index; index 0 is
 * the document and also means "none". Parse resets the table and lets ScanElements fill it,
 * linking children and repairing elements that lack an end tag. Three shared positions (parent,
 * current, child) steer lookups and decide where new markup goes. Edits pass through Splice, which
 * changes the text and moves offsets and lengths to match, so pointers into the text and saved
 * offsets are stale afterwards.
 */
#include "sgw_xml_doc.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "sgw_xml_scan.h"

using namespace sgw_xml;

namespace {

// Wanted names may carry a tail after one of " =/[]", which is ignored.
size_t WantedNameLen(const char *name)
{
    // With "item[2]" the length is 4, so only "item" is compared.
    return std::strcspn(name, " =/[]");
}

inline bool IsNameEnd(char c)
{
    return IsSpace(c) || c == '<' || c == '>' || c == '=' || c == '\\' || c == '/' || c == '?' || c == '!';
}

// Writes one code point as one to four bytes. It checks no range itself: Unescape has already
// turned away zero, surrogates and values above 0x10FFFF.
void AppendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Two bytes: 0xE9 gives 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes: 0x20AC gives 0xE2 0x82 0xAC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Start-tag tokens: the tag name first, then attribute names and values.
struct TagToken
{
    int32_t nameStart = 0, nameEnd = 0;   // attribute name (quotes excluded)
    bool hasValue = false;
    bool quoted = false;                  // value in quotes
    // Both stay 0 unless hasValue is set.
    int32_t valueStart = 0, valueEnd = 0; // value (quotes excluded)
    int32_t spanEnd = 0;                  // one past the whole token, closing quote included
};

// Reads the next attribute token of a start tag in [pos, end); false at
// "/", ">" or "?" outside a value, or at the end.
bool NextAttribute(const char *t, int32_t end, int32_t &pos, TagToken &tok)
{
    while (pos < end && IsSpace(t[pos]))
        ++pos;
    if (pos >= end || t[pos] == '/' || t[pos] == '>' || t[pos] == '?')
        return false;
    // Callers reuse one token for the whole tag, so the flags of the previous attribute must be
    // cleared here.
    tok = TagToken();
    if (t[pos] == '"' || t[pos] == '\'') {
        char q = t[pos];
        tok.nameStart = pos + 1;
        int32_t i = tok.nameStart;
        while (i < end && t[i] != q)
            ++i;
        tok.nameEnd = i;
        // Without a closing quote the name runs to the end of the tag.
        pos = i < end ? i + 1 : end;
    } else {
        tok.nameStart = pos;
        int32_t i = pos;
        while (i < end && t[i] != '=' && !IsSpace(t[i]) && t[i] != '>' && t[i] != '/' && t[i] != '?')
            ++i;
        tok.nameEnd = i;
        // The name is empty here. Without this step the position would not move and the callers'
        // loops would not end; they skip the token because its name has no length.
        if (i == pos) { // a stray byte such as "=": step over it
            pos = i + 1;
            tok.spanEnd = pos;
            return true;
        }
        pos = i;
    }
    // Set before looking for "=", so a bare name's span leaves out the whitespace behind it.
    // SetAttribute inserts new attributes at this point.
    tok.spanEnd = pos;
    int32_t i = pos;
    while (i < end && IsSpace(t[i]))
        ++i;
    if (i < end && t[i] == '=') {
        ++i;
        while (i < end && IsSpace(t[i]))
            ++i;
        tok.hasValue = true;
        if (i < end && (t[i] == '"' || t[i] == '\'')) {
            char q = t[i];
            tok.quoted = true;
            tok.valueStart = i + 1;
            int32_t j = tok.valueStart;
            while (j < end && t[j] != q)
                ++j;
            tok.valueEnd = j;
            pos = j < end ? j + 1 : end;
        } else {
            tok.valueStart = i;
            int32_t j = i;
            // An unquoted value ends only at whitespace or ">", so a "/" inside it belongs to it:
            // in p=a/b the value is "a/b".
            while (j < end && !IsSpace(t[j]) && t[j] != '>')
                ++j;
            tok.valueEnd = j;
            pos = j;
        }
        tok.spanEnd = pos;
    }
    return true;
}

// Skips the tag name after "<"; returns the position after it.
int32_t SkipTagName(const char *t, int32_t start, int32_t end)
{
    int32_t i = start + 1;
    while (i < end && t[i] != '=' && !IsSpace(t[i]) && t[i] != '>' && t[i] != '/' && t[i] != '?')
        ++i;
    return i;
}

// A null or empty wanted name matches any token. Lengths are compared first, so "id" does not
// match "idx".
bool TokenMatches(const char *t, const TagToken &tok, const char *name)
{
    if (!name || !*name)
        return true;
    size_t n = WantedNameLen(name);
    return static_cast<size_t>(tok.nameEnd - tok.nameStart) == n && std::memcmp(t + tok.nameStart, name, n) == 0;
}

} // namespace

// ---------------------------------------------------------------- table

SgwXmlDoc::SgwXmlDoc()
{
    // Even an empty document needs record 0, which Parse sets up; navigation and IsWellFormed read
    // it without checking.
    SetText(nullptr);
}

SgwXmlDoc::SgwXmlDoc(const char *text)
{
    SetText(text);
}

// Grows the table to at least count records; it never shrinks. Only the last segment can be
// shorter than kSegmentSize, and growing it moves its records to a new array. A reference taken
// from Elem may therefore dangle after a call, while indexes stay valid.
void SgwXmlDoc::EnsureCapacity(uint64_t count)
{
    // Indexes are 32-bit, so more records could not be addressed.
    if (count > (uint64_t(1) << 32))
        count = uint64_t(1) << 32;
    while (m_capacity < count) {
        // When all segments are full this equals the number of segments and a new one is added
        // below; otherwise it names the short last segment.
        size_t seg = static_cast<size_t>(m_capacity >> kSegmentBits);
        if (seg < m_segments.size()) {
            // The last segment was allocated short: grow it to what is
            // asked (a whole segment at the most), keeping its records.
            const uint64_t wanted = count - (static_cast<uint64_t>(seg) << kSegmentBits);
            const uint32_t size = wanted >= kSegmentSize ? kSegmentSize : static_cast<uint32_t>(wanted);
            std::unique_ptr<XmlElementRecord[]> grown(new XmlElementRecord[size]());
            std::memcpy(grown.get(), m_segments[seg].get(), sizeof(XmlElementRecord) * m_segmentSizes[seg]);
            m_segments[seg] = std::move(grown);
            // The old segment size is still needed here, so it is overwritten only on the next
            // line.
            m_capacity += size - m_segmentSizes[seg];
            m_segmentSizes[seg] = size;
            continue;
        }
        uint64_t want = count - m_capacity;
        uint32_t size = want >= kSegmentSize ? kSegmentSize : static_cast<uint32_t>(want);
        m_segments.emplace_back(new XmlElementRecord[size]());
        m_segmentSizes.push_back(size);
        m_capacity += size;
    }
}

// Hands out the next free index and grows the table by half when it is full: with 100 records in
// use and no room left, it asks for 151. Take references to records after this call, not before.
uint32_t SgwXmlDoc::NewRecord()
{
    if (m_iPosFree >= m_capacity)
        EnsureCapacity(static_cast<uint64_t>(m_iPosFree) + m_iPosFree / 2 + 1);
    uint32_t i = m_iPosFree++;
    // Parse starts again at index 1 without clearing the table, so the slot may still hold a
    // record of an earlier document.
    Elem(i) = XmlElementRecord();
    return i;
}

// The first message wins, so a parse reports the earliest trouble and not its consequences.
void SgwXmlDoc::SetMessage(const std::string &message)
{
    if (m_strResult.empty())
        m_strResult = message;
}

// The first child's iElemPrev points to the last child, so appending needs no walk along the list.
// With children 5 and 6, adding 7 sets 6's next to 7, 7's previous to 6 and 5's previous to 7. The
// last child's iElemNext is 0, which ends forward walks.
void SgwXmlDoc::LinkLastChild(uint32_t parent, uint32_t child)
{
    XmlElementRecord &p = Elem(parent);
    XmlElementRecord &c = Elem(child);
    c.iElemParent = parent;
    c.iElemNext = 0;
    if (!p.iElemChild) {
        p.iElemChild = child;
        c.nFlags |= MNF_FIRST;
        // An only child is its own last sibling.
        c.iElemPrev = child;
    } else {
        XmlElementRecord &first = Elem(p.iElemChild);
        uint32_t last = first.iElemPrev;
        Elem(last).iElemNext = child;
        c.iElemPrev = last;
        c.nFlags &= ~MNF_FIRST;
        first.iElemPrev = child;
    }
}

// Links child right after "after" (a child of parent); after 0 makes it the
// last child.
void SgwXmlDoc::LinkAfter(uint32_t parent, uint32_t after, uint32_t child)
{
    if (!after) {
        LinkLastChild(parent, child);
        return;
    }
    XmlElementRecord &a = Elem(after);
    XmlElementRecord &c = Elem(child);
    c.iElemParent = parent;
    c.nFlags &= ~MNF_FIRST;
    c.iElemPrev = after;
    c.iElemNext = a.iElemNext;
    // Either the following sibling points back to the new child or, when there is none, the first
    // child's link to the last one is updated.
    if (a.iElemNext)
        Elem(a.iElemNext).iElemPrev = child;
    else
        Elem(Elem(parent).iElemChild).iElemPrev = child; // new last child
    a.iElemNext = child;
}

// The element keeps only its start tag; its children follow it as siblings.
void SgwXmlDoc::CloseNotEnded(uint32_t elem)
{
    // In "<a><b><c/></a>" the element b shrinks to "<b>", and c becomes its next sibling under a,
    // with b's level.
    XmlElementRecord &e = Elem(elem);
    e.nLength = e.nStartTagLen;
    e.nEndTagLen = 0;
    e.nFlags |= MNF_NONENDED;
    uint32_t parent = e.iElemParent;
    // Moves along with each relinked child, which keeps the children in document order.
    uint32_t after = elem;
    uint32_t child = e.iElemChild;
    e.iElemChild = 0;
    while (child) {
        // Read before LinkAfter overwrites the link.
        uint32_t next = Elem(child).iElemNext;
        LinkAfter(parent, after, child);
        Elem(child).nLevel = Elem(elem).nLevel;
        after = child;
        child = next;
    }
    // The faulty content now belongs to the parent, so the mark moves there too.
    if (Elem(elem).nFlags & MNF_ILLDATA) {
        Elem(elem).nFlags &= ~MNF_ILLDATA;
        Elem(parent).nFlags |= MNF_ILLDATA;
    }
}

// ---------------------------------------------------------------- parsing

uint32_t SgwXmlDoc::ScanElements(const char *t, int32_t len, uint32_t virtualParent)
{
    // An element whose end tag has not been seen yet. The name offsets allow end tags to be
    // compared without copying names.
    struct Open
    {
        uint32_t elem;
        int32_t nameStart;
        int32_t nameEnd;
    };
    std::vector<Open> open;
    open.reserve(6);
    uint32_t firstCreated = 0;
    // A top-level element takes the virtual parent's own level, and each open element adds one:
    // with base 0 and two open elements the next one gets level 2.
    const uint32_t baseLevel = Elem(virtualParent).nLevel;

    // Elements outside any open element hang under virtualParent: record 0 for Parse, a temporary
    // record for AppendFragment.
    auto currentParent = [&]() { return open.empty() ? virtualParent : open.back().elem; };
    // Marks the scan as a whole as ill-formed and the innermost open element as the one holding
    // the bad data.
    auto flagError = [&]() {
        Elem(virtualParent).nFlags |= MNF_ILLFORMED;
        Elem(currentParent()).nFlags |= MNF_ILLDATA;
    };
    auto nameText = [&](int32_t s, int32_t e) { return std::string(t + s, static_cast<size_t>(e - s)); };

    XmlNode node;
    int32_t pos = 0;
    for (;;) {
        ScanNode(t, len, pos, node);
        if (node.kind == NODE_NONE)
            break;
        pos = node.end;
        switch (node.kind) {
        case NODE_ELEMENT: {
            uint32_t parent = currentParent();
            uint32_t level = baseLevel + static_cast<uint32_t>(open.size());
            // Must come before the reference below is taken, because growing the table can move
            // records.
            uint32_t e = NewRecord();
            XmlElementRecord &r = Elem(e);
            r.nStart = node.start;
            r.nStartTagLen = node.end - node.start;
            r.nLevel = level;
            LinkLastChild(parent, e);
            if (!firstCreated)
                firstCreated = e;
            // An empty element is complete at once. Any other gets its length from its end tag or
            // from CloseNotEnded.
            if (node.empty) {
                Elem(e).nLength = Elem(e).nStartTagLen;
                Elem(e).nEndTagLen = 0;
            } else {
                open.push_back({e, node.nameStart, node.nameEnd});
            }
            break;
        }
        case NODE_END_TAG: {
            const size_t n = static_cast<size_t>(node.nameEnd - node.nameStart);
            size_t match = open.size();
            // Searched from the innermost element outwards, so with nested elements of the same
            // name the nearest one is closed.
            for (size_t k = open.size(); k-- > 0;) {
                const Open &o = open[k];
                if (static_cast<size_t>(o.nameEnd - o.nameStart) == n &&
                    std::memcmp(t + o.nameStart, t + node.nameStart, n) == 0) {
                    match = k;
                    break;
                }
            }
            // An end tag that fits nothing open closes nothing; it only leaves the marks and a
            // message.
            if (match == open.size()) {
                flagError();
                SetMessage(Format("No start tag for end tag '%s' at offset %d",
                                  nameText(node.nameStart, node.nameEnd).c_str(), node.start));
                break;
            }
            if (match + 1 < open.size()) {
                // The message names the innermost open element, the one the end tag was expected
                // to close.
                const Open &inner = open.back();
                char buf[96];
                std::snprintf(buf, sizeof(buf), "' at offset %d does not match start tag '", node.start + 1);
                SetMessage("End tag '" + nameText(node.nameStart, node.nameEnd) + buf +
                           nameText(inner.nameStart, inner.nameEnd) + "' at offset " +
                           std::to_string(Elem(inner.elem).nStart));
                Elem(virtualParent).nFlags |= MNF_ILLFORMED;
                // Outermost first, so every element's children move up once.
                for (size_t k = match + 1; k < open.size(); ++k)
                    CloseNotEnded(open[k].elem);
                open.resize(match + 1);
            }
            uint32_t e = open.back().elem;
            open.pop_back();
            XmlElementRecord &r = Elem(e);
            // The length covers both tags: "<a>x</a>" has length 8, start tag 3 and end tag 4,
            // which leaves one byte of content.
            r.nLength = node.end - r.nStart;
            r.nEndTagLen = node.end - node.start;
            // Handed up one level at each closing, so the mark reaches the ancestors as they are
            // closed in turn.
            if (r.nFlags & MNF_ILLDATA)
                Elem(r.iElemParent).nFlags |= MNF_ILLDATA;
            break;
        }
        case NODE_ERROR:
            flagError();
            SetMessage(node.error);
            break;
        default:
            break; // text, whitespace, CDATA, comments, PIs, declarations
        }
    }
    // The text ended with elements still open; each keeps only its start tag.
    if (!open.empty()) {
        const Open &inner = open.back();
        SetMessage(Format("Element '%s' at offset %d not ended", nameText(inner.nameStart, inner.nameEnd).c_str(),
                          Elem(inner.elem).nStart));
        Elem(virtualParent).nFlags |= MNF_ILLFORMED;
        for (size_t k = 0; k < open.size(); ++k)
            CloseNotEnded(open[k].elem);
    }
    return firstCreated;
}

// Rebuilds the table and the positions from m_strDoc. earlierResult is put in front of the
// message, as in "12 bytes, No root element".
bool SgwXmlDoc::Parse(const std::string &earlierResult)
{
    m_iPosParent = m_iPos = m_iPosChild = 0;
    m_iPosFree = 1;
    // A first guess of one element per 64 bytes: 6400 bytes reserve 108 records. NewRecord grows
    // the table when there are more.
    EnsureCapacity(m_strDoc.size() / 64 + 8);
    Elem(0) = XmlElementRecord();
    m_strResult.clear();

    if (m_strDoc.size() > static_cast<size_t>(INT32_MAX) - 1) {
        // Offsets are 32-bit: such a text is refused as a whole.
        m_strDoc.clear();
        m_strResult = "Document too large";
        Elem(0).nFlags |= MNF_ILLFORMED;
    } else if (m_strDoc.empty()) {
        m_strResult = "Empty document";
    } else {
        const int32_t len = static_cast<int32_t>(m_strDoc.size());
        uint32_t first = ScanElements(m_strDoc.data(), len, 0);
        Elem(0).nLength = len;
        if (!first) {
            m_strResult = "No root element";
        } else {
            Elem(0).iElemChild = first;
            if (Elem(first).iElemNext)
                m_strResult = "Root element has sibling";
        }
    }
    Elem(0).nLength = static_cast<int32_t>(m_strDoc.size());
    m_iPosParent = m_iPos = m_iPosChild = 0;
    if (!earlierResult.empty())
        m_strResult = m_strResult.empty() ? earlierResult : earlierResult + ", " + m_strResult;
    return IsWellFormed();
}

// Needs a scan without errors and exactly one top-level element. An empty document therefore
// fails.
bool SgwXmlDoc::IsWellFormed() const
{
    const XmlElementRecord &doc = Elem(0);
    return !(doc.nFlags & MNF_ILLFORMED) && doc.iElemChild && !Elem(doc.iElemChild).iElemNext;
}

bool SgwXmlDoc::SetText(const char *text)
{
    // Null counts as empty text, so Parse returns false with "Empty document".
    m_strDoc.assign(text ? text : "");
    return Parse(std::string());
}

// A failure to open or measure the file leaves the document and the positions as they were and
// only sets the result text. After that the text is replaced, even if it turns out to be
// ill-formed.
bool SgwXmlDoc::LoadFile(const char *path)
{
    FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        m_strResult = std::strerror(path ? errno : EINVAL);
        return false;
    }
    std::string text;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    // Offsets are 32-bit, so a file of INT32_MAX bytes or more is refused before anything is
    // allocated.
    if (size < 0 || size >= INT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
        m_strResult = std::strerror(size < 0 ? errno : EFBIG);
        std::fclose(f);
        return false;
    }
    text.resize(static_cast<size_t>(size));
    size_t got = size > 0 ? std::fread(&text[0], 1, text.size(), f) : 0;
    // A short read keeps just the bytes that arrived.
    text.resize(got);
    std::fclose(f);
    m_strDoc.swap(text);
    char bytes[32];
    std::snprintf(bytes, sizeof(bytes), "%s%d bytes", "", static_cast<int>(got));
    return Parse(bytes);
}

// ---------------------------------------------------------------- navigation

std::string SgwXmlDoc::NameOf(uint32_t elem) const
{
    // The name is not stored in the record but read from the start tag: "<item id='1'>" gives
    // "item".
    if (!elem)
        return std::string();
    const XmlElementRecord &r = Elem(elem);
    const char *t = m_strDoc.data();
    int32_t end = r.nStart + r.nStartTagLen;
    int32_t i = r.nStart + 1;
    while (i < end && !IsNameEnd(t[i]))
        ++i;
    return std::string(t + r.nStart + 1, static_cast<size_t>(i - r.nStart - 1));
}

bool SgwXmlDoc::NameMatches(uint32_t elem, const char *name) const
{
    if (!name || !*name)
        return true;
    const XmlElementRecord &r = Elem(elem);
    const char *t = m_strDoc.data();
    const size_t n = WantedNameLen(name);
    const int32_t end = r.nStart + r.nStartTagLen;
    const int32_t s = r.nStart + 1;
    // Keeps the comparison inside the start tag; the sum is 64-bit so that a very long name cannot
    // overflow it.
    if (static_cast<int64_t>(s) + static_cast<int64_t>(n) > end)
        return false;
    if (std::memcmp(t + s, name, n) != 0)
        return false;
    // The name must also end here, or "item" would match "<items>".
    return s + static_cast<int32_t>(n) == end || IsNameEnd(t[s + n]);
}

// Searches the children of parent after pos, or from the first child when pos is 0. On a miss pos
// keeps its value without wrap and becomes 0 with it.
bool SgwXmlDoc::Find(uint32_t parent, uint32_t &pos, const char *name, bool wrap) const
{
    uint32_t i = pos ? Elem(pos).iElemNext : Elem(parent).iElemChild;
    for (; i; i = Elem(i).iElemNext) {
        if (NameMatches(i, name)) {
            pos = i;
            return true;
        }
    }
    if (!wrap)
        return false;
    // The second pass covers all children, pos included, so a sole match is found again on each
    // call.
    for (i = Elem(parent).iElemChild; i; i = Elem(i).iElemNext) {
        if (NameMatches(i, name)) {
            pos = i;
            return true;
        }
    }
    pos = 0;
    return false;
}

// Moves the current element along the children of m_iPosParent. A miss without wrap keeps both
// positions, which lets a loop stop on the last match.
bool SgwXmlDoc::FindSibling(const char *name, bool wrap)
{
    uint32_t pos = m_iPos;
    if (!Find(m_iPosParent, pos, name, wrap)) {
        if (wrap) {
            m_iPos = 0;
            m_iPosChild = 0;
        }
        return false;
    }
    m_iPos = pos;
    // The old child position belonged to the previous element.
    m_iPosChild = 0;
    return true;
}

bool SgwXmlDoc::FindChild(const char *name, bool wrap)
{
    // With no current element the first child of the parent is taken, and it stays current even
    // when the search below fails.
    if (!m_iPos) {
        uint32_t first = Elem(m_iPosParent).iElemChild;
        if (!first)
            return false;
        m_iPos = first;
        m_iPosChild = 0;
    }
    uint32_t pos = m_iPosChild;
    if (!Find(m_iPos, pos, name, wrap)) {
        if (wrap)
            m_iPosChild = 0;
        return false;
    }
    m_iPosChild = pos;
    return true;
}

// Steps down one level: the current element becomes the parent and the found child the current
// element. Without a found child m_iPos is 0, so the next FindSibling starts at the first child.
bool SgwXmlDoc::EnterElement()
{
    if (!m_iPos)
        return false;
    m_iPosParent = m_iPos;
    m_iPos = m_iPosChild;
    m_iPosChild = 0;
    return true;
}

// Undoes EnterElement: the element that was current becomes the child position. False at the top
// level, where the parent is 0.
bool SgwXmlDoc::LeaveElement()
{
    if (!m_iPosParent)
        return false;
    m_iPosChild = m_iPos;
    m_iPos = m_iPosParent;
    m_iPosParent = Elem(m_iPos).iElemParent;
    return true;
}

// ---------------------------------------------------------------- reading

std::string SgwXmlDoc::Unescape(const char *t, size_t len)
{
    // Each reference is decoded once: "&amp;lt;" becomes "&lt;" and not "<". An "&" that starts no
    // known reference is copied as it stands.
    std::string out;
    out.reserve(len);
    size_t i = 0;
    static const struct
    {
        const char *ref;
        size_t len;
        char c;
    } named[] = {{"&lt;", 4, '<'}, {"&amp;", 5, '&'}, {"&gt;", 4, '>'}, {"&apos;", 6, '\''}, {"&quot;", 6, '"'}};
    while (i < len) {
        if (t[i] != '&') {
            out += t[i++];
            continue;
        }
        bool done = false;
        for (const auto &n : named) {
            if (len - i >= n.len && std::memcmp(t + i, n.ref, n.len) == 0) {
                out += n.c;
                i += n.len;
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (i + 1 < len && t[i + 1] == '#') {
            size_t j = i + 2;
            int base = 10;
            if (j < len && t[j] == 'x') {
                base = 16;
                ++j;
            }
            size_t digitsStart = j;
            uint32_t value = 0;
            bool overflow = false;
            while (j < len) {
                char c = t[j];
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (base == 16 && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (base == 16 && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    break;
                value = value * base + d;
                // Held just above the largest code point, so further digits cannot wrap the 32-bit
                // value back into the valid range.
                if (value > 0x10FFFF)
                    overflow = true, value = 0x110000;
                ++j;
            }
            // Digits, then ";" within the 7 bytes after "&#".
            if (j > digitsStart && j < len && t[j] == ';' && j - (i + 2) <= 7 && !overflow && value != 0 &&
                !(value >= 0xD800 && value <= 0xDFFF)) {
                AppendUtf8(out, value);
                i = j + 1;
                continue;
            }
        }
        out += t[i++];
    }
    return out;
}

// Every "&" is escaped, even in text that already holds references, so Unescape gives back the
// exact input. Quotes are replaced only for attribute values, which SetAttribute puts in double
// quotes.
std::string SgwXmlDoc::Escape(const std::string &text, bool attribute)
{
    std::string out;
    out.reserve(text.size() + text.size() / 10 + 7);
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '&': out += "&amp;"; break;
        case '>': out += "&gt;"; break;
        case '\'':
            if (attribute)
                out += "&apos;";
            else
                out += c;
            break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += c;
            break;
        default: out += c; break;
        }
    }
    return out;
}

std::string SgwXmlDoc::DataOf(uint32_t elem) const
{
    if (!elem)
        return std::string();
    const XmlElementRecord &r = Elem(elem);
    // Empty elements and elements with child elements have no data of their own; ElementContent
    // returns the raw inside instead.
    if (r.nStartTagLen >= r.nLength || r.iElemChild)
        return std::string();
    const int32_t s = r.nStart + r.nStartTagLen;
    const int32_t e = r.nStart + r.nLength - r.nEndTagLen;
    if (e <= s)
        return std::string();
    const char *t = m_strDoc.data() + s;
    const int32_t len = e - s;
    // Without a "<" the content is plain text and needs no scan.
    if (!std::memchr(t, '<', static_cast<size_t>(len)))
        return Unescape(t, static_cast<size_t>(len));
    // Text pieces are unescaped and CDATA is taken literally, while comments and other nodes are
    // left out: "a<![CDATA[&]]>b" gives "a&b".
    std::string out;
    XmlNode node;
    int32_t pos = 0;
    for (;;) {
        ScanNode(t, len, pos, node);
        if (node.kind == NODE_NONE)
            break;
        if (node.kind == NODE_TEXT) {
            out += Unescape(t + node.start, static_cast<size_t>(node.end - node.start));
        } else if (node.kind == NODE_CDATA) {
            int32_t in = node.start + 9; // "<![CDATA["
            // Leaves out the closing "]]>".
            int32_t out_end = node.end - 3;
            if (out_end > in)
                out.append(t + in, static_cast<size_t>(out_end - in));
        }
        // Moves on by at least one byte, so the loop ends even if a node has no length.
        pos = node.end > pos ? node.end : pos + 1;
    }
    return out;
}

std::string SgwXmlDoc::ElementData() const
{
    return DataOf(m_iPos);
}

std::string SgwXmlDoc::ChildData() const
{
    return DataOf(m_iPosChild);
}

// Reads the start tag anew on each call. A missing attribute and one with an empty value both give
// an empty string.
std::string SgwXmlDoc::AttributeOf(uint32_t elem, const char *name) const
{
    if (!elem)
        return std::string();
    const XmlElementRecord &r = Elem(elem);
    const char *t = m_strDoc.data();
    const int32_t end = r.nStart + r.nStartTagLen;
    int32_t pos = SkipTagName(t, r.nStart, end);
    TagToken tok;
    while (NextAttribute(t, end, pos, tok)) {
        if (tok.nameEnd == tok.nameStart || !TokenMatches(t, tok, name))
            continue;
        if (tok.hasValue)
            return Unescape(t + tok.valueStart, static_cast<size_t>(tok.valueEnd - tok.valueStart));
        // An attribute without a value returns its own name: "<a checked>" gives "checked".
        return std::string(t + tok.nameStart, static_cast<size_t>(tok.nameEnd - tok.nameStart));
    }
    return std::string();
}

std::string SgwXmlDoc::ElementAttribute(const char *name) const
{
    return AttributeOf(m_iPos, name);
}

std::string SgwXmlDoc::ChildAttribute(const char *name) const
{
    return AttributeOf(m_iPosChild, name);
}

// Returns the markup between the tags as it stands, with nothing unescaped: "<a>x<b/></a>" gives
// "x<b/>".
std::string SgwXmlDoc::ElementContent() const
{
    if (!m_iPos)
        return std::string();
    const XmlElementRecord &r = Elem(m_iPos);
    const int32_t s = r.nStart + r.nStartTagLen;
    const int32_t e = r.nStart + r.nLength - r.nEndTagLen;
    if (e <= s)
        return std::string();
    return m_strDoc.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
}

std::string SgwXmlDoc::ElementName() const
{
    return NameOf(m_iPos);
}

// ---------------------------------------------------------------- building

void SgwXmlDoc::Shift(int32_t from, int32_t delta, uint32_t exceptFrom)
{
    // Record 0 starts at offset 0 and never moves. Records from exceptFrom on are left alone.
    for (uint32_t i = 1; i < exceptFrom; ++i) {
        XmlElementRecord &r = Elem(i);
        if (r.nStart >= from)
            r.nStart += delta;
    }
}

// Replaces len bytes at pos. elem is the innermost element that contains the change; it and its
// ancestors grow by the difference. The caller adjusts tag lengths itself, since only it knows
// whether a tag was touched.
void SgwXmlDoc::Splice(int32_t pos, int32_t len, const std::string &text, uint32_t elem)
{
    const int32_t delta = static_cast<int32_t>(text.size()) - len;
    const size_t newLen = m_strDoc.size() + text.size() - static_cast<size_t>(len);
    // Reserves half as much again, so a run of appends does not copy the whole text each time.
    if (newLen > m_strDoc.capacity())
        m_strDoc.reserve(newLen + newLen / 2 + 128);
    m_strDoc.replace(static_cast<size_t>(pos), static_cast<size_t>(len), text);
    // An insertion at the very start of an element pushes that element back, because its start
    // equals pos.
    Shift(pos + len, delta, m_iPosFree);
    for (uint32_t i = elem; i; i = Elem(i).iElemParent)
        Elem(i).nLength += delta;
    Elem(0).nLength = static_cast<int32_t>(m_strDoc.size());
}

// Where new markup goes: after the current element (skipping whitespace up
// to the next "<" when asked), into an empty parent "<P/>", right after the
// start tag of a parent without content, or before the parent's end tag.
SgwXmlDoc::Placement SgwXmlDoc::Place(bool skipWhitespace) const
{
    const char *t = m_strDoc.data();
    const int32_t docLen = static_cast<int32_t>(m_strDoc.size());
    // The end of the parent's content: whitespace is never skipped past it.
    int32_t limit = docLen;
    if (m_iPosParent) {
        const XmlElementRecord &p = Elem(m_iPosParent);
        limit = p.nStart + p.nLength - p.nEndTagLen;
    }
    auto skip = [&](int32_t pos) {
        if (!skipWhitespace)
            return pos;
        int32_t i = pos;
        while (i < limit && IsSpace(t[i]))
            ++i;
        // Whitespace is skipped only when markup or the end of the content follows; before text
        // the position stays right behind the element.
        return (i == limit || t[i] == '<') ? i : pos;
    };
    if (m_iPos) {
        const XmlElementRecord &c = Elem(m_iPos);
        return {0, skip(c.nStart + c.nLength)};
    }
    if (!m_iPosParent)
        return {3, docLen};
    const XmlElementRecord &p = Elem(m_iPosParent);
    const int32_t tagEnd = p.nStart + p.nStartTagLen;
    // The position is that of the "/", which Insert replaces.
    if (p.nLength == p.nStartTagLen && p.nStartTagLen >= 3 && t[tagEnd - 1] == '>' && t[tagEnd - 2] == '/')
        return {1, tagEnd - 2};
    if (p.nEndTagLen > 0 && p.nLength == p.nStartTagLen + p.nEndTagLen)
        return {2, tagEnd};
    // Without a current element the markup goes to the end of the content, which agrees with
    // LinkAfter linking a last child when its position is 0.
    return {3, limit};
}

// markupStart receives the offset of the markup itself, past any line end put before it.
void SgwXmlDoc::Insert(const Placement &where, const std::string &markup, bool lineEnd, int32_t *markupStart)
{
    const std::string eol = lineEnd ? "\r\n" : "";
    switch (where.kind) {
    case 1: {
        // "<P/>" becomes "<P>", line end, the markup, line end, "</P>".
        std::string name = NameOf(m_iPosParent);
        // The ">" of the old "/>" stays in the text and closes the new end tag. For "<P/>" at
        // offset 0 and markup "<x/>" with line ends, the "/" at 2 is replaced and the markup
        // starts at 5.
        std::string text = ">" + eol + markup + eol + "</" + name;
        *markupStart = where.pos + 1 + static_cast<int32_t>(eol.size());
        XmlElementRecord &p = Elem(m_iPosParent);
        // Only the tag lengths change here: "<P/>" with 4 bytes becomes "<P>" with 3, and "</P>"
        // has 4. Splice adjusts the whole length.
        p.nStartTagLen -= 1;
        p.nEndTagLen = static_cast<int32_t>(name.size()) + 3;
        Splice(where.pos, 1, text, m_iPosParent);
        break;
    }
    case 2:
        *markupStart = where.pos + static_cast<int32_t>(eol.size());
        Splice(where.pos, 0, eol + markup + eol, m_iPosParent);
        break;
    default:
        *markupStart = where.pos;
        Splice(where.pos, 0, markup + eol, m_iPosParent);
        break;
    }
}

// The new element becomes the current one, so repeated calls build siblings in order. To add
// children, call EnterElement first. The name goes into the markup as given; only the value is
// escaped.
bool SgwXmlDoc::AppendElement(const char *name, const char *value)
{
    const std::string n = name ? name : "";
    std::string markup;
    int32_t startTagLen;
    int32_t endTagLen;
    if (value && *value) {
        markup = "<" + n + ">" + Escape(value, false) + "</" + n + ">";
        startTagLen = static_cast<int32_t>(n.size()) + 2;
        endTagLen = static_cast<int32_t>(n.size()) + 3;
    } else {
        markup = "<" + n + "/>";
        startTagLen = static_cast<int32_t>(markup.size());
        endTagLen = 0;
    }
    int32_t start = 0;
    // Done before the record exists: Splice shifts the records in the table, and the new one
    // already gets its final offset from start.
    Insert(Place(true), markup, true, &start);

    uint32_t e = NewRecord();
    XmlElementRecord &r = Elem(e);
    r.nStart = start;
    r.nLength = static_cast<int32_t>(markup.size());
    r.nStartTagLen = startTagLen;
    r.nEndTagLen = endTagLen;
    r.nLevel = m_iPosParent ? Elem(m_iPosParent).nLevel + 1 : 0;
    LinkAfter(m_iPosParent, m_iPos, e);
    m_iPos = e;
    m_iPosChild = 0;
    return true;
}

bool SgwXmlDoc::AppendElement(const char *name, int32_t value)
{
    // The longest value, "-2147483648", takes 12 bytes with its terminator.
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%d", value);
    return AppendElement(name, buf);
}

// Works on the current element: replaces the attribute's value, gives a bare name its value, or
// adds the attribute after the last one. A null value is written as "".
void SgwXmlDoc::SetAttribute(const char *name, const char *value)
{
    if (!m_iPos || !name || !*name)
        return;
    const std::string attrName(name, WantedNameLen(name));
    if (attrName.empty())
        return;
    const std::string quoted = "\"" + Escape(value ? value : "", true) + "\"";
    const XmlElementRecord &r = Elem(m_iPos);
    const char *t = m_strDoc.data();
    const int32_t end = r.nStart + r.nStartTagLen;
    int32_t pos = SkipTagName(t, r.nStart, end);
    // With no attributes the new one goes right after the tag name, and in each case before "/" or
    // ">".
    int32_t lastTokenEnd = pos;
    TagToken tok;
    while (NextAttribute(t, end, pos, tok)) {
        if (tok.nameEnd > tok.nameStart && TokenMatches(t, tok, attrName.c_str())) {
            int32_t delta;
            if (tok.hasValue) {
                // Replace the value, its quotes included when it had them.
                int32_t vs = tok.valueStart;
                int32_t ve = tok.valueEnd;
                if (tok.quoted) {
                    --vs;
                    // The closing quote may be missing at the end of the tag, so it is checked
                    // before being included.
                    if (ve < end && t[ve] == t[vs])
                        ++ve;
                }
                // Replacing '1' with "25" takes out 3 bytes and puts in 4, so the difference is 1.
                delta = static_cast<int32_t>(quoted.size()) - (ve - vs);
                Elem(m_iPos).nStartTagLen += delta;
                Splice(vs, ve - vs, quoted, m_iPos);
            } else {
                // A bare name gets its value.
                std::string text = "=" + quoted;
                Elem(m_iPos).nStartTagLen += static_cast<int32_t>(text.size());
                Splice(tok.nameEnd, 0, text, m_iPos);
            }
            return;
        }
        lastTokenEnd = tok.spanEnd;
    }
    std::string text = " " + attrName + "=" + quoted;
    Elem(m_iPos).nStartTagLen += static_cast<int32_t>(text.size());
    Splice(lastTokenEnd, 0, text, m_iPos);
}

// Scans the fragment with offsets of its own, inserts its text, then moves the new records to
// their place and links them in. A fragment with several top-level elements is inserted in full,
// but the result is false.
bool SgwXmlDoc::AppendFragment(const char *text)
{
    const std::string frag = text ? text : "";
    if (frag.size() > static_cast<size_t>(INT32_MAX) / 2)
        return false;
    const uint32_t firstNew = m_iPosFree;
    // A temporary parent for the fragment's top-level elements; it collects their links and error
    // marks and stays in the table unlinked.
    const uint32_t v = NewRecord();
    Elem(v).nLevel = m_iPosParent ? Elem(m_iPosParent).nLevel + 1 : 0;
    const uint32_t first = ScanElements(frag.data(), static_cast<int32_t>(frag.size()), v);
    const bool error = (Elem(v).nFlags & MNF_ILLFORMED) != 0;
    const bool clean = first && !error;
    const bool wellFormed = clean && !Elem(first).iElemNext;

    int32_t spanStart = 0;
    // A fragment with errors or without elements goes in whole. Otherwise whatever lies before the
    // first and after the last element is cut off: " <a/> " becomes "<a/>".
    std::string markup = frag;
    if (clean) {
        // The first child's iElemPrev is the last child.
        uint32_t last = Elem(Elem(v).iElemChild).iElemPrev;
        spanStart = Elem(first).nStart;
        int32_t spanEnd = Elem(last).nStart + Elem(last).nLength;
        markup = frag.substr(static_cast<size_t>(spanStart), static_cast<size_t>(spanEnd - spanStart));
    }
    int32_t start = 0;
    const Placement where = Place(clean);
    // Records of the fragment must not move with the document's.
    const uint32_t limitBackup = m_iPosFree;
    // Shift stops at m_iPosFree, so lowering it hides the fragment's records. No record may be
    // created until it is restored, or it would overwrite them.
    m_iPosFree = firstNew;
    Insert(where, markup, clean, &start);
    m_iPosFree = limitBackup;

    // An element at offset 1 of the fragment whose markup lands at 10 moves by 9. The loop covers
    // nested elements as well, since all of them follow v in the table.
    const int32_t delta = start - spanStart;
    for (uint32_t i = v + 1; i < m_iPosFree; ++i)
        Elem(i).nStart += delta;

    // Link the fragment's top-level elements after the current element.
    uint32_t after = m_iPos;
    uint32_t child = Elem(v).iElemChild;
    while (child) {
        // LinkAfter overwrites the sibling link, so it is read first.
        uint32_t next = Elem(child).iElemNext;
        LinkAfter(m_iPosParent, after, child);
        after = child;
        child = next;
    }
    Elem(v).iElemChild = 0;
    if (Elem(v).nFlags & MNF_ILLDATA)
        Elem(m_iPosParent).nFlags |= MNF_ILLDATA;
    // The first new element becomes current, not the last. If the fragment held no element, the
    // position stays where it was.
    if (first) {
        m_iPos = first;
        m_iPosChild = 0;
    }
    return wellFormed;
}
