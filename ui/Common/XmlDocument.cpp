/*
 * Keeps XML as one text with a table of element records beside it, each record holding offsets
 * into the text and links to its parent, first child and next sibling. Parsing fills the table;
 * names, attributes and contents are read by tokenizing the text again at those offsets. Record 0
 * stands above the root, so index 0 also means no element. Edits change the text through Replace,
 * which moves the offsets of live records, and then mend the links. Removed elements leave retired
 * records behind, so the indices of the others hold. Finds and edits work from a current parent,
 * element and child.
 */
#include "XmlDocument.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

namespace {

constexpr size_t kErrorBufferSize = 300;
// Record indices and offsets are held as int32_t, which bounds both the table and the text.
constexpr size_t kMaxRecords = std::numeric_limits<int32_t>::max();
// One limit shared by all documents, atomic because documents may be used on several threads at
// once.
std::atomic<size_t> g_nTextLimit{static_cast<size_t>(std::numeric_limits<int32_t>::max())};

// All links and offsets are zero, and a link of 0 means there is no such element.
const ElementRecord kNoRecord = {};

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A character that ends a bare token and stands as a token by itself.
bool IsDelimiter(char c)
{
    // Quotes are not in the list, so a quote opens a quoted token only where a token begins;
    // inside a bare token it is an ordinary character.
    switch (c) {
    case '<': case '>': case '=': case '\\': case '/': case '?': case '!':
        return true;
    default:
        return IsWhite(c);
    }
}

size_t SkipWhite(std::string_view text, size_t pos)
{
    while (pos < text.size() && IsWhite(text[pos]))
        ++pos;
    return pos;
}

// Past the white space at pos when a "<" or the end of the text follows it.
size_t SkipWhiteBeforeTag(std::string_view text, size_t pos)
{
    const size_t after = SkipWhite(text, pos);
    // White space before other characters belongs to the text and is kept: two blanks before "<b>"
    // give pos + 2, two blanks before "x" give pos.
    return after == text.size() || text[after] == '<' ? after : pos;
}

// The tokenizer's state over a text (or over the part of it a reader may use).
struct TagToken
{
    TagToken(std::string_view text, size_t next) : strText(text), nNext(next) {}

    std::string_view strText;
    size_t nStart = 0;
    int64_t nEnd = -1; // inclusive
    size_t nNext;
    bool bQuoted = false;
    bool bUnclosed = false; // a quote the text does not close

    // Moves to the next token and answers false at the end of the text. For a="x y" the calls give
    // a, then =, then a quoted token covering x y without its quotes, with nNext just past the
    // closing quote.
    bool Read()
    {
        bQuoted = false;
        bUnclosed = false;
        const size_t n = strText.size();
        size_t i = SkipWhite(strText, nNext);
        if (i >= n) {
            nStart = n;
            nEnd = -1;
            nNext = n;
            return false;
        }
        const char c = strText[i];
        if (c == '"' || c == '\'') {
            const size_t close = strText.find(c, i + 1);
            bQuoted = true;
            bUnclosed = close == std::string_view::npos;
            // An unclosed quote takes the rest of the text, so the next call finds the end.
            const size_t stop = bUnclosed ? n : close;
            nStart = i + 1;
            nEnd = static_cast<int64_t>(stop) - 1;
            nNext = bUnclosed ? n : close + 1;
            return true;
        }
        size_t j = i + 1;
        if (!IsDelimiter(c)) {
            while (j < n && !IsDelimiter(strText[j]))
                ++j;
        }
        nStart = i;
        nEnd = static_cast<int64_t>(j) - 1;
        nNext = j;
        return true;
    }

    // An empty quoted token has nEnd one below nStart: for two quotes at offsets 4 and 5, nStart
    // is 5 and nEnd is 4. After the last token nEnd is -1. Both give length 0.
    size_t Length() const { return nEnd >= static_cast<int64_t>(nStart) ? static_cast<size_t>(nEnd) - nStart + 1 : 0; }
    std::string_view View() const { return strText.substr(nStart, Length()); }
    bool IsBare(char c) const { return !bQuoted && Length() == 1 && strText[nStart] == c; }

    // The token's characters begin the name, and the name ends there or goes
    // on with a blank, "=", "/" or "[".
    bool Match(const char *name) const
    {
        const size_t len = Length();
        // Testing for the terminator first keeps the walk, and the read of name[len] after it,
        // inside the string. The token item matches the names "item" and "item[2]" but not
        // "items", where an s follows.
        for (size_t k = 0; k < len; ++k) {
            if (name[k] == '\0' || name[k] != strText[nStart + k])
                return false;
        }
        const char next = name[len];
        return next == '\0' || next == ' ' || next == '=' || next == '/' || next == '[';
    }
};

// Classifies the node whose "<" is at pos and gives the offset after it:
// 1 element start tag, 8 CDATA section, 16 processing instruction,
// 32 comment, 64 document type declaration, 0 end tag or unterminated.
int ClassifyNode(std::string_view text, size_t pos, size_t *next)
{
    // Even "<a>" takes three characters, and the reads at pos + 1 and pos + 2 rely on that many
    // being there.
    if (text.size() - pos < 3)
        return 0;
    // Looks for the terminator from the given offset. When it is missing the answer is 0 and *next
    // stays as it was.
    auto runTo = [&](const char *terminator, size_t from, int kind) {
        const size_t at = text.find(terminator, from);
        if (at == std::string_view::npos)
            return 0;
        *next = at + std::string_view(terminator).size();
        return kind;
    };
    const char c = text[pos + 1];
    if (c == '?')
        return runTo("?>", pos + 2, 16);
    if (c == '!') {
        if (text[pos + 2] == '[')
            return runTo("]]>", pos + 3, 8);
        if (text[pos + 2] == '-')
            return runTo("-->", pos + 3, 32);
        TagToken token(text, pos + 2);
        // Counts open square brackets, since declarations inside them have a ">" of their own. In
        // <!DOCTYPE a [<!ELEMENT b ANY>]> the first ">" is met at depth 1 and passed over, the
        // last at depth 0 ends the node. Quoted tokens are skipped, so brackets in them do not
        // count.
        int depth = 0;
        while (token.Read()) {
            if (token.bQuoted)
                continue;
            if (depth == 0 && token.IsBare('>')) {
                *next = token.nNext;
                return 64;
            }
            for (char t : token.View())
                depth += t == '[' ? 1 : t == ']' ? -1 : 0;
        }
        return 0;
    }
    if (c == '/')
        return 0;
    *next = pos;
    // For an element *next is the offset of its own "<", not one past the tag.
    return 1;
}

// Moves the record's offsets at or after from by delta.
void MoveOffsets(ElementRecord &record, int64_t from, int64_t delta)
{
    // An offset equal to from moves as well. With 5 bytes inserted at 10, an end tag starting at
    // 10 goes to 15, while a start tag ending at 9 stays, so the new bytes fall between them.
    for (int32_t *offset : {&record.nStart, &record.nStartEnd, &record.nEndStart, &record.nEndEnd}) {
        if (*offset >= from)
            *offset = static_cast<int32_t>(*offset + delta);
    }
}

// A name we write must read back as one bare token.
bool IsWritableName(const char *name)
{
    if (!name || !*name)
        return false;
    for (const char *p = name; *p; ++p) {
        // Match lets a "[" end the name looked for, so with brackets allowed a search for a[1]
        // would also find an element named a.
        if (IsDelimiter(*p) || *p == '"' || *p == '\'' || *p == '&' || *p == '[' || *p == ']')
            return false;
    }
    return true;
}

// Expects a code of at most 0x10FFFF, which CharacterReference sees to. For 0x20AC more is 2: the
// lead byte is 0xE0 | 2 = 0xE2, and the six-bit groups 0x02 and 0x2C follow as 0x82 and 0xAC.
void AppendUtf8(std::string &out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    static const unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
    const int more = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    out += static_cast<char>(kLead[more] | (code >> (6 * more)));
    for (int k = more - 1; k >= 0; --k)
        out += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
}

// The character a reference "#...;" names, or 0 when it names none we write:
// not all digits, 0, a surrogate, or beyond Unicode.
uint32_t CharacterReference(std::string_view digits)
{
    bool hex = false;
    if (!digits.empty() && digits[0] == 'x') {
        hex = true;
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return 0;
    uint32_t value = 0; // at most seven digits: no overflow
    for (char c : digits) {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        // For "x41" the value goes from 4 to 4 * 16 + 1 = 65, the letter A.
        value = value * (hex ? 16 : 10) + d;
    }
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    return value;
}

std::string Escape(std::string_view text, bool attribute)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '&': out += "&amp;"; break;
        // ParseElement ends a start tag at the first ">" it meets, quoted or not, so an attribute
        // value must not hold a bare one.
        case '>': out += "&gt;"; break;
        // Quotes matter only within a quoted attribute value; in element text they are written as
        // they are.
        case '\'': out += attribute ? "&apos;" : "'"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

// Record 0 exists from the start and is not live. The two arrays are kept the same length.
CXmlDocument::CXmlDocument() : m_aRecords(1, kNoRecord), m_aLive(1, 0) {}

CXmlDocument &CXmlDocument::operator=(const CXmlDocument &other)
{
    if (this == &other)
        return *this;
    m_strText = other.m_strText;
    m_strError = other.m_strError;
    m_aRecords = other.m_aRecords;
    m_aLive = other.m_aLive;
    m_iPosParent = other.m_iPosParent;
    m_iPos = other.m_iPos;
    m_iPosChild = other.m_iPosChild;
    m_nNodeKind = other.m_nNodeKind;
    // Saved positions are merged, not replaced: a name saved only in this document keeps its old
    // entry, and equal names take the other's.
    for (const auto &saved : other.m_mapSavedPos)
        m_mapSavedPos[saved.first] = saved.second;
    return *this;
}

// Answers the limit that was in force, so a caller can put it back. Values above the int32_t range
// are cut to it, because offsets could not reach further.
size_t CXmlDocument::SetTextLimit(size_t limit)
{
    return g_nTextLimit.exchange(std::min(limit, static_cast<size_t>(std::numeric_limits<int32_t>::max())));
}

// The reference points into the table, so it must not be kept across an edit that adds records. A
// retired index gives a zeroed record, as one out of range does.
const ElementRecord &CXmlDocument::GetRecord(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_aRecords.size())
        return kNoRecord;
    return m_aRecords[index];
}

// Index 0 is refused, so the record above the root does not pass as an element.
bool CXmlDocument::IsLiveElement(int index) const
{
    return index > 0 && static_cast<size_t>(index) < m_aLive.size() && m_aLive[index];
}

// Link and Remove keep record 0's first child up to date, so this also holds after edits.
bool CXmlDocument::HasRoot() const
{
    return !m_aRecords.empty() && m_aRecords[0].iFirstChild != 0;
}

// ---- parsing

void CXmlDocument::SetError(const char *format, std::string_view name)
{
    // The name is put in by hand instead of through a format function, so percent signs in it stay
    // plain text and it needs no terminator.
    std::string message = format;
    const size_t at = message.find("%s");
    if (at != std::string::npos)
        message.replace(at, 2, name);
    // The message fits a buffer of kErrorBufferSize with its terminator; a cut
    // does not leave half a UTF-8 character behind.
    const size_t room = kErrorBufferSize - 1;
    if (message.size() > room) {
        // message[cut] is the first byte dropped. If it is a continuation byte, its character
        // began earlier, so the cut steps back to the lead byte, at most three places as a UTF-8
        // character has at most four bytes.
        size_t cut = room;
        while (cut > room - 3 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80)
            --cut;
        message.resize(cut);
    }
    m_strError = message;
}

// Null counts as empty text: the document is cleared and the answer is false.
bool CXmlDocument::SetText(const char *text)
{
    return SetTextBytes(text ? std::string_view(text) : std::string_view());
}

bool CXmlDocument::SetTextBytes(std::string_view text)
{
    // Tested before anything is reset, so a text too large leaves the present document and its
    // positions in place and only sets the error.
    if (text.size() > g_nTextLimit.load()) {
        SetError("Text too large for the document");
        return false;
    }
    m_aRecords.assign(1, kNoRecord);
    m_aLive.assign(1, 0);
    m_iPosParent = m_iPos = m_iPosChild = 0;
    m_nNodeKind = 0;
    // Saved indices belong to the old table and would name unrelated elements in the new one.
    m_mapSavedPos.clear();
    m_strText.assign(text.data(), text.size());
    // A starting guess of one record per 64 bytes: 6400 bytes reserve 108 records. More are added
    // as needed.
    m_aRecords.reserve(text.size() / 64 + 8);
    // Leaves before the error is cleared, so LoadFile can empty the document after a failed parse
    // and still keep the parser's message.
    if (text.empty())
        return false;

    m_strError.clear();
    // Parsing ends with the first element. What stands around the root stays in the text but gets
    // no records.
    const int32_t root = ParseElement(m_strText, 0);
    if (root > 0) {
        m_aRecords[0].iFirstChild = root;
        m_aRecords[0].nEndStart = static_cast<int32_t>(m_strText.size());
        return true;
    }
    if (root == 0) // an end tag came before any element
        SetError("Element tag not found");
    // On failure the records go but the text stays. With -1 the message has been set by
    // ParseElement already.
    m_aRecords.assign(1, kNoRecord);
    m_aLive.assign(1, 0);
    return false;
}

// Parses the first element of text (offsets are into text) as a child of
// parent, appending its records and those of its descendants. Answers the new
// record's index, 0 when an end tag comes first, -1 on an error (message set,
// records taken back). Open elements wait on an explicit stack, so nesting
// depth is bounded by memory only.
int32_t CXmlDocument::ParseElement(std::string_view text, int32_t parent)
{
    // An element whose end tag is still to come. iLastChild lets the next child be linked without
    // walking the siblings, and the name is kept as a place in the text for comparison with the
    // end tag.
    struct Open
    {
        int32_t iRecord;
        int32_t iLastChild;
        size_t nNameStart;
        size_t nNameLen;
    };
    const size_t firstNew = m_aRecords.size();
    std::vector<Open> open;
    size_t scan = 0;

    // Cutting the table back undoes the whole parse, since links are written only between new
    // records. Tying the finished element to its parent or siblings is left to the caller.
    auto fail = [&](const char *format, std::string_view name = {}) {
        SetError(format, name);
        m_aRecords.resize(firstNew);
        m_aLive.resize(firstNew);
        return -1;
    };
    auto nameOf = [&](const Open &o) { return text.substr(o.nNameStart, o.nNameLen); };

    for (;;) {
        // Find the next tag, passing over comments, declarations, processing
        // instructions and CDATA sections.
        size_t lt;
        TagToken token(text, 0);
        for (;;) {
            lt = text.find('<', scan);
            if (lt == std::string_view::npos) {
                if (open.empty())
                    return fail("Element tag not found");
                return fail("End tag of %s element not found", nameOf(open.back()));
            }
            // Read skips white space, so "< a>" also starts an element named a.
            token = TagToken(text, lt + 1);
            if (!token.Read())
                return fail("Abrupt end within tag");
            if (token.bQuoted)
                return fail("Tag starts with quote");
            if (!token.IsBare('!') && !token.IsBare('?'))
                break;
            // A "<" set apart from its "!" or "?" reads as no node at all.
            const int kind = ClassifyNode(text, lt, &scan);
            if (kind == 0 || kind == 1)
                return fail("Invalid node");
        }

        int32_t done;
        if (token.IsBare('/')) {
            // An end tag with nothing open is no error here: no record has been added yet, and the
            // callers put the message into words.
            if (open.empty())
                return 0;
            const Open element = open.back();
            const std::string name(nameOf(element));
            // Reads the end tag again from its "/": the first token must be that slash, the second
            // the open element's name. Tokens between the name and the ">" are passed over.
            TagToken end(text, lt + 1);
            int count = 0;
            bool closed = false;
            while (end.Read()) {
                ++count;
                if (count == 1 && !end.IsBare('/'))
                    return fail("Expecting end tag of element %s", name);
                if (count == 2 && (end.bQuoted || !end.Match(name.c_str())))
                    return fail("End tag does not correspond to %s", name);
                if (end.IsBare('>')) {
                    closed = true;
                    break;
                }
            }
            if (!closed || count < 2)
                return fail("End tag not completed for element %s", name);
            // In <a>x</a> the record gets nStart 0, nStartEnd 2, nEndStart 4 and nEndEnd 7, so the
            // two end offsets point at the ">" itself.
            ElementRecord &record = m_aRecords[element.iRecord];
            record.nEndStart = static_cast<int32_t>(lt);
            record.nEndEnd = static_cast<int32_t>(end.nStart);
            open.pop_back();
            done = element.iRecord;
        } else {
            // Takes the first ">" after the name without looking at quotes, which is why Escape
            // replaces that character.
            const size_t gt = text.find('>', token.nNext);
            if (gt == std::string_view::npos)
                return fail("End of tag not found");
            ElementRecord record = kNoRecord;
            record.nStart = static_cast<int32_t>(lt);
            record.nStartEnd = static_cast<int32_t>(gt);
            record.iParent = open.empty() ? parent : open.back().iRecord;
            const int32_t index = static_cast<int32_t>(m_aRecords.size());
            // An element written "<a/>" keeps its end inside its start tag: nStartEnd 3, nEndStart
            // 2 at the slash, nEndEnd 3. IsEmptyElement knows it by this.
            if (text[gt - 1] == '/') {
                record.nEndStart = static_cast<int32_t>(gt - 1);
                record.nEndEnd = static_cast<int32_t>(gt);
            }
            // Grows the table by half: 100 records get room for 151.
            if (m_aRecords.size() == m_aRecords.capacity())
                m_aRecords.reserve(m_aRecords.size() + m_aRecords.size() / 2 + 1);
            m_aRecords.push_back(record);
            m_aLive.push_back(1);
            if (text[gt - 1] != '/') {
                open.push_back({index, 0, token.nStart, token.Length()});
                scan = gt + 1;
                continue;
            }
            done = index;
        }

        // With nothing left open the finished element is the outermost one, and its index is the
        // answer.
        if (open.empty())
            return done;
        Open &owner = open.back();
        if (owner.iLastChild)
            m_aRecords[owner.iLastChild].iNextSibling = done;
        else
            m_aRecords[owner.iRecord].iFirstChild = done;
        owner.iLastChild = done;
        // Goes on just past the finished element. Its parent stays on the stack, so the next tag
        // is either another child or the parent's end tag.
        scan = static_cast<size_t>(m_aRecords[done].nEndEnd) + 1;
    }
}

// ---- files

bool CXmlDocument::LoadFile(const char *path)
{
    std::string buffer;
    bool read = false;
    if (FILE *file = path ? std::fopen(path, "rb") : nullptr) {
        long size = -1;
        if (std::fseek(file, 0, SEEK_END) == 0)
            size = std::ftell(file);
        // The size is compared with the limit before the buffer is made, so an oversized file is
        // not read in. An empty file or a short read counts as a failure.
        if (size > 0 && static_cast<unsigned long>(size) <= g_nTextLimit.load() &&
            std::fseek(file, 0, SEEK_SET) == 0) {
            buffer.resize(static_cast<size_t>(size));
            read = std::fread(&buffer[0], 1, buffer.size(), file) == buffer.size();
        }
        std::fclose(file);
    }
    if (read && SetTextBytes(buffer))
        return true;
    // A failed load leaves an empty document, not the one held before.
    SetText(nullptr);
    return false;
}

bool CXmlDocument::SaveFile(const char *path) const
{
    FILE *file = path ? std::fopen(path, "wb") : nullptr;
    if (!file)
        return false;
    bool written = m_strText.empty() || std::fwrite(m_strText.data(), 1, m_strText.size(), file) == m_strText.size();
    // Closing writes out what is still buffered, so its failure is a failed save. fclose stands
    // first in the expression so that the file is also closed after a short write.
    written = std::fclose(file) == 0 && written;
    return written;
}

// ---- navigation

std::string_view CXmlDocument::NameOf(int32_t index) const
{
    // The view points into m_strText and is good only until the next edit; SetElementText copies
    // the name first for that reason.
    const ElementRecord &record = m_aRecords[index];
    TagToken token(std::string_view(m_strText).substr(0, record.nStartEnd + 1), record.nStart + 1);
    token.Read();
    return token.View();
}

bool CXmlDocument::IsEmptyElement(int32_t index) const
{
    const ElementRecord &record = m_aRecords[index];
    // In "<a/>" the slash at 2 comes right before the ">" at 3. With an end tag of its own,
    // nEndStart lies beyond nStartEnd.
    return record.nEndStart + 1 == record.nStartEnd;
}

// Walks the sibling chain starting with index itself. A null or empty name takes the first
// element, and 0 means the chain ended without a match.
int32_t CXmlDocument::FindFrom(int32_t index, const char *name) const
{
    const bool any = !name || !*name;
    for (; index; index = m_aRecords[index].iNextSibling) {
        if (any)
            return index;
        const ElementRecord &record = m_aRecords[index];
        // The text is cut after the start tag, so the token cannot run on into the content.
        TagToken token(std::string_view(m_strText).substr(0, record.nStartEnd + 1), record.nStart + 1);
        if (token.Read() && token.Match(name))
            return index;
    }
    return 0;
}

bool CXmlDocument::FindSibling(const char *name, bool wrap)
{
    const int32_t parent = Live(m_iPosParent);
    const int32_t current = Live(m_iPos);
    // Starts after the current element, or at the parent's first child when there is none.
    // Repeated calls therefore visit the matching siblings in order.
    int32_t found = FindFrom(current ? m_aRecords[current].iNextSibling : m_aRecords[parent].iFirstChild, name);
    if (!found && wrap) {
        // With wrap the current element is given up before the second search, so a name found
        // nowhere leaves none current. Without wrap a failed search keeps it.
        m_iPos = m_iPosChild = 0;
        m_nNodeKind = 0;
        found = FindFrom(m_aRecords[parent].iFirstChild, name);
    }
    if (!found)
        return false;
    m_iPos = found;
    m_iPosChild = 0;
    m_nNodeKind = 1;
    return true;
}

bool CXmlDocument::FindChild(const char *name, bool wrap)
{
    int32_t current = Live(m_iPos);
    if (!current) {
        // Without a current element the parent's first child becomes current, and stays so even if
        // no child matches below.
        current = m_aRecords[Live(m_iPosParent)].iFirstChild;
        if (!current)
            return false;
        m_iPos = current;
        m_iPosChild = 0;
        m_nNodeKind = 1;
    }
    const int32_t child = Live(m_iPosChild);
    int32_t found = FindFrom(child ? m_aRecords[child].iNextSibling : m_aRecords[current].iFirstChild, name);
    if (!found && wrap) {
        m_iPosChild = 0;
        found = FindFrom(m_aRecords[current].iFirstChild, name);
    }
    if (!found)
        return false;
    m_iPosChild = found;
    return true;
}

bool CXmlDocument::EnterElement()
{
    const int32_t current = Live(m_iPos);
    if (!current)
        return false;
    m_iPosParent = current;
    // The current child becomes the current element one level down. With none, the next
    // FindSibling starts at the first child.
    m_iPos = Live(m_iPosChild);
    m_iPosChild = 0;
    m_nNodeKind = m_iPos ? 1 : 0;
    return true;
}

bool CXmlDocument::LeaveElement()
{
    const int32_t parent = Live(m_iPosParent);
    if (!parent)
        return false;
    // The reverse of EnterElement: the element left becomes the current child of its parent, so
    // entering again returns to it.
    m_iPosChild = Live(m_iPos);
    m_iPos = parent;
    m_iPosParent = m_aRecords[parent].iParent;
    m_nNodeKind = 1;
    return true;
}

bool CXmlDocument::SavePosition(const char *name)
{
    if (!name)
        return false;
    // Saves indices, not offsets, so edits to the text in between do no harm. Saving under the
    // same name again replaces the entry.
    m_mapSavedPos[name] = {m_iPosParent, m_iPos, m_iPosChild};
    return true;
}

bool CXmlDocument::RestorePosition(const char *name)
{
    if (!name)
        return false;
    const auto saved = m_mapSavedPos.find(name);
    if (saved == m_mapSavedPos.end())
        return false;
    // An element removed since the save comes back as none, as new elements are appended to the
    // table and do not take over retired indices.
    m_iPosParent = Live(saved->second.iParent);
    m_iPos = Live(saved->second.iCurrent);
    m_iPosChild = Live(saved->second.iChild);
    m_nNodeKind = m_iPos ? 1 : 0;
    return true;
}

void CXmlDocument::ResetPosition()
{
    m_iPosParent = m_iPos = m_iPosChild = 0;
    m_nNodeKind = 0;
}

// The parent is kept, so the next FindSibling starts again at its first child. ResetPosition goes
// back to the level above the root instead.
void CXmlDocument::ResetMainPosition()
{
    m_iPos = m_iPosChild = 0;
    m_nNodeKind = 0;
}

void CXmlDocument::ResetChildPosition()
{
    m_iPosChild = 0;
}

// ---- reading

namespace {

// One attribute of a start tag: its name token and, when quoted two tokens
// later, its value token.
struct AttributeTokens
{
    TagToken name;
    TagToken value;
    bool bHasValue;
};

// The attributes of the start tag [start, startEnd]. Reading stops at a bare
// "/", ">" or "?", and at a quote the tag does not close.
std::vector<AttributeTokens> StartTagAttributes(std::string_view text, const ElementRecord &record)
{
    std::vector<TagToken> tokens;
    TagToken token(text.substr(0, record.nStartEnd + 1), record.nStart + 1);
    while (token.Read() && !token.bUnclosed) {
        if (token.IsBare('/') || token.IsBare('>') || token.IsBare('?'))
            break;
        tokens.push_back(token);
    }
    std::vector<AttributeTokens> attributes;
    // Token 0 is the element's own name, so attributes start at 1.
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].bQuoted || tokens[i].IsBare('='))
            continue;
        // A value is the quoted token two places after its name, with the "=" between. For <e a
        // b="1"> the tokens are e, a, b, = and the quoted 1: b at 2 finds its value at 4, while a
        // at 1 finds "=" at 3 and has none.
        const bool hasValue = i + 2 < tokens.size() && tokens[i + 2].bQuoted;
        // Without a value the name token fills the place, so bHasValue has to be tested before
        // value is used.
        attributes.push_back({tokens[i], hasValue ? tokens[i + 2] : tokens[i], hasValue});
    }
    return attributes;
}

// A null or empty name takes the first attribute. The pointer leads into the vector passed in and
// lives no longer than that.
const AttributeTokens *FindAttribute(const std::vector<AttributeTokens> &attributes, const char *name)
{
    for (const AttributeTokens &attribute : attributes) {
        if (!name || !*name || attribute.name.Match(name))
            return &attribute;
    }
    return nullptr;
}

} // namespace

std::string CXmlDocument::ElementName() const
{
    const int32_t current = Live(m_iPos);
    return current ? std::string(NameOf(current)) : std::string();
}

std::string CXmlDocument::AttributeNameAt(int n) const
{
    const int32_t current = Live(m_iPos);
    if (!current || n < 0)
        return {};
    // n counts from 0 and includes attributes that have no value.
    const std::vector<AttributeTokens> attributes = StartTagAttributes(m_strText, m_aRecords[current]);
    return static_cast<size_t>(n) < attributes.size() ? std::string(attributes[n].name.View()) : std::string();
}

std::string CXmlDocument::Attribute(int index, const char *name) const
{
    if (!IsLiveElement(index))
        return {};
    const std::vector<AttributeTokens> attributes = StartTagAttributes(m_strText, m_aRecords[index]);
    const AttributeTokens *found = FindAttribute(attributes, name);
    // A missing attribute, one without a value and one with an empty value all give an empty
    // string.
    return found && found->bHasValue ? Unescape(found->value.View()) : std::string();
}

// Not for an element written "<a/>": there the length would be 2 - 3 - 1, below zero. ElementText
// rules that case out first.
std::string_view CXmlDocument::Content(int32_t index) const
{
    const ElementRecord &record = m_aRecords[index];
    return std::string_view(m_strText).substr(record.nStartEnd + 1, record.nEndStart - record.nStartEnd - 1);
}

std::string CXmlDocument::ElementText(int index) const
{
    // An element with children gives no text, even where there is some between them.
    if (!IsLiveElement(index) || IsEmptyElement(index) || m_aRecords[index].iFirstChild)
        return {};
    const std::string_view content = Content(index);
    const std::string_view cdata = content.substr(SkipWhite(content, 0));
    static constexpr std::string_view kOpen = "<![CDATA[";
    // The shortest section, an opening of nine characters and a closing of three, has twelve. Its
    // content is returned as it stands, without replacing references; an unclosed one is read as
    // ordinary text.
    if (cdata.size() > 11 && cdata.substr(0, kOpen.size()) == kOpen) {
        const size_t close = cdata.find("]]>", kOpen.size());
        if (close != std::string_view::npos)
            return std::string(cdata.substr(kOpen.size(), close - kOpen.size()));
    }
    return Unescape(content);
}

std::string CXmlDocument::ElementMarkup(int index) const
{
    if (!IsLiveElement(index))
        return {};
    const ElementRecord &record = m_aRecords[index];
    // Takes the white space after the element along by the same rule as Remove, so the markup
    // returned is what a removal would cut.
    const size_t end = SkipWhiteBeforeTag(m_strText, static_cast<size_t>(record.nEndEnd) + 1);
    return m_strText.substr(record.nStart, end - record.nStart);
}

std::string CXmlDocument::EscapeText(std::string_view text)
{
    return Escape(text, false);
}

std::string CXmlDocument::EscapeAttribute(std::string_view text)
{
    return Escape(text, true);
}

std::string CXmlDocument::Unescape(std::string_view text)
{
    static constexpr struct
    {
        std::string_view name;
        char c;
    } kEntities[] = {{"lt;", '<'}, {"amp;", '&'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}};

    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    // Makes one pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
    // not "<".
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const std::string_view rest = text.substr(i + 1);
        bool replaced = false;
        if (!rest.empty() && rest[0] == '#') {
            // A semicolon within seven characters after the number sign.
            const size_t semi = rest.substr(0, 8).find(';', 1);
            if (semi != std::string_view::npos) {
                if (const uint32_t code = CharacterReference(rest.substr(1, semi - 1))) {
                    AppendUtf8(out, code);
                    // Skips the "&" and everything up to the semicolon: in "&#65;" semi is 3, so i
                    // moves on by 5.
                    i += semi + 2;
                    replaced = true;
                }
            }
        } else {
            for (const auto &entity : kEntities) {
                if (rest.substr(0, entity.name.size()) == entity.name) {
                    out += entity.c;
                    i += entity.name.size() + 1;
                    replaced = true;
                    break;
                }
            }
        }
        // An unknown or unfinished reference stays as text: the "&" is copied and reading goes on
        // with the character after it.
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// ---- editing

// Replaces len bytes at pos and moves every offset at or after pos + len of
// the first shiftRecords records by the change. Refused, with nothing
// changed, when the text would outgrow the limit.
bool CXmlDocument::Replace(size_t pos, size_t len, std::string_view with, size_t shiftRecords)
{
    const size_t size = m_strText.size() - len + with.size();
    if (size > g_nTextLimit.load())
        return false;
    m_strText.replace(pos, len, with.data(), with.size());
    // Offsets within the replaced bytes stay where they are, so callers that replace a tag's own
    // slash set the affected ones themselves afterwards.
    const int64_t from = static_cast<int64_t>(pos + len);
    const int64_t delta = static_cast<int64_t>(with.size()) - static_cast<int64_t>(len);
    // Record 0 has no tags and gets its end below. InsertMarkup passes a smaller shiftRecords to
    // leave out records whose offsets still refer to the separate markup.
    for (size_t i = 1; i < shiftRecords; ++i) {
        if (!m_aLive[i])
            continue;
        MoveOffsets(m_aRecords[i], from, delta);
    }
    m_aRecords[0].nEndStart = static_cast<int32_t>(size);
    return true;
}

// Records link forward only, so this walks from the parent's first child and takes longer the more
// siblings come before. 0 means index is the first.
int32_t CXmlDocument::PreviousSibling(int32_t index) const
{
    int32_t previous = 0;
    for (int32_t i = m_aRecords[m_aRecords[index].iParent].iFirstChild; i && i != index; i = m_aRecords[i].iNextSibling)
        previous = i;
    return previous;
}

// Puts the markup of one element where a new child of parent goes: after
// sibling (or before it), else after the parent's last child (or before its
// first). An empty parent gets a start and an end tag around it. The first
// `records` records move with the text. Answers the offset of the piece's
// first byte, or npos when it cannot go there.
size_t CXmlDocument::InsertPiece(int32_t parent, int32_t sibling, bool before, std::string_view piece, size_t records)
{
    if (parent == 0 && HasRoot())
        return std::string::npos; // one root element only
    // A sibling under another parent would put the text in one place and the links in another.
    if (sibling && m_aRecords[sibling].iParent != parent)
        return std::string::npos;
    const ElementRecord &owner = m_aRecords[parent];

    // The slash alone is replaced, and the ">" behind it closes the new end tag. Putting "<b/>"
    // and a line end into <a/> has slash 2, so the piece starts at 5 and the end tag at 2 + 3 + 6
    // = 11. Replace has moved nStartEnd along with the old ">", so it is set back to 2; nEndEnd is
    // right as moved.
    if (parent && IsEmptyElement(parent)) {
        const size_t slash = static_cast<size_t>(owner.nEndStart);
        std::string tags = ">\r\n";
        tags.append(piece.data(), piece.size());
        tags += "</";
        tags += NameOf(parent);
        if (!Replace(slash, 1, tags, records))
            return std::string::npos;
        ElementRecord &grown = m_aRecords[parent];
        grown.nStartEnd = static_cast<int32_t>(slash);
        grown.nEndStart = static_cast<int32_t>(slash + 3 + piece.size());
        return slash + 3;
    }

    size_t pos;
    if (sibling)
        pos = before ? static_cast<size_t>(m_aRecords[sibling].nStart) : static_cast<size_t>(m_aRecords[sibling].nEndEnd) + 1;
    else if (parent == 0)
        pos = before ? 0 : m_strText.size();
    else
        pos = before ? static_cast<size_t>(owner.nStartEnd) + 1 : static_cast<size_t>(owner.nEndStart);
    // Steps over a line end after the sibling or start tag, so the piece goes in front of the next
    // tag. If text follows, the place stays as it was.
    pos = SkipWhiteBeforeTag(m_strText, pos);

    std::string_view lineEnd;
    // For <a></a> a line end is put before the piece; the offset returned skips it, as the callers
    // reckon from the piece's first byte.
    if (parent && owner.nStartEnd + 1 == owner.nEndStart)
        lineEnd = "\r\n"; // nothing between the tags yet
    std::string text(lineEnd);
    text.append(piece.data(), piece.size());
    if (!Replace(pos, 0, text, records))
        return std::string::npos;
    return pos + lineEnd.size();
}

void CXmlDocument::Link(int32_t parent, int32_t sibling, bool before, int32_t index)
{
    ElementRecord &added = m_aRecords[index];
    int32_t previous;
    if (sibling && !before) {
        previous = sibling;
    } else if (sibling) {
        previous = PreviousSibling(sibling);
    } else if (before) {
        previous = 0;
    } else {
        previous = 0;
        for (int32_t i = m_aRecords[parent].iFirstChild; i; i = m_aRecords[i].iNextSibling)
            previous = i;
    }
    // The reference stands for whichever link should lead to the new element. Taking over its old
    // value first keeps the rest of the chain attached.
    int32_t &link = previous ? m_aRecords[previous].iNextSibling : m_aRecords[parent].iFirstChild;
    added.iNextSibling = link;
    link = index;
}

// The added element becomes the current one, or the current child, so a following SetAttribute or
// append works from it.
void CXmlDocument::TakePlace(int32_t index, bool asChild)
{
    if (asChild) {
        m_iPosChild = index;
        return;
    }
    m_iPos = index;
    m_iPosChild = 0;
    m_nNodeKind = 1;
}

bool CXmlDocument::AddElement(const char *name, const char *value, bool before, bool asChild)
{
    if (!IsWritableName(name) || m_aRecords.size() >= kMaxRecords)
        return false;
    const int32_t parent = asChild ? Live(m_iPos) : Live(m_iPosParent);
    if (asChild && !parent)
        return false;
    const int32_t sibling = asChild ? Live(m_iPosChild) : Live(m_iPos);

    const std::string tagName(name);
    std::string markup = "<" + tagName;
    // Both offsets count from the start of the markup. Name a with value x gives "<a>x</a>" with
    // startEnd 2 and endStart 4; without a value "<a/>" gives 3 and 2, the form IsEmptyElement
    // looks for.
    size_t startEnd, endStart;
    if (value && *value) {
        const std::string content = EscapeText(value);
        startEnd = markup.size();
        markup += ">" + content;
        endStart = markup.size();
        markup += "</" + tagName + ">\r\n";
    } else {
        endStart = markup.size();
        startEnd = endStart + 1;
        markup += "/>\r\n";
    }
    // The text goes in before the record is added, so a refusal leaves the table untouched, and
    // Replace does not shift the new element's offsets a second time.
    const size_t at = InsertPiece(parent, sibling, before, markup, m_aRecords.size());
    if (at == std::string::npos)
        return false;

    ElementRecord record = kNoRecord;
    record.nStart = static_cast<int32_t>(at);
    record.nStartEnd = static_cast<int32_t>(at + startEnd);
    record.nEndStart = static_cast<int32_t>(at + endStart);
    // The markup ends in ">" and a two-byte line end, so the ">" is three before its end: for the
    // ten bytes of "<a>x</a>" with line end, offset 7.
    record.nEndEnd = static_cast<int32_t>(at + markup.size() - 3);
    record.iParent = parent;
    const int32_t index = static_cast<int32_t>(m_aRecords.size());
    m_aRecords.push_back(record);
    m_aLive.push_back(1);
    Link(parent, sibling, before, index);
    TakePlace(index, asChild);
    return true;
}

bool CXmlDocument::AppendElement(const char *name, const char *value)
{
    return AddElement(name, value, false, false);
}

bool CXmlDocument::AppendElementBefore(const char *name, const char *value)
{
    return AddElement(name, value, true, false);
}

bool CXmlDocument::AppendChildElement(const char *name, const char *value)
{
    return AddElement(name, value, false, true);
}

bool CXmlDocument::InsertMarkup(const char *markup, bool before, bool asChild)
{
    if (!markup)
        return false;
    const int32_t parent = asChild ? Live(m_iPos) : Live(m_iPosParent);
    if (asChild && !parent)
        return false;
    const int32_t sibling = asChild ? Live(m_iPosChild) : Live(m_iPos);
    const std::string_view text(markup);
    // No element takes fewer than three characters, so a third of the length is enough to bound
    // the records the parse can add.
    if (text.size() > g_nTextLimit.load() || m_aRecords.size() + text.size() / 3 >= kMaxRecords)
        return false;

    // The markup is parsed on its own, so its element cannot take an end tag
    // or children from the document around it.
    const size_t firstNew = m_aRecords.size();
    const int32_t index = ParseElement(text, parent);
    if (index <= 0) {
        if (index == 0)
            SetError("Element tag not found");
        return false;
    }
    const size_t begin = static_cast<size_t>(m_aRecords[index].nStart); // leading nodes dropped
    // What stands before the element, such as an XML declaration, is left out. firstNew keeps
    // Replace from moving the new records, whose offsets still count from the markup's start.
    const size_t at = InsertPiece(parent, sibling, before, text.substr(begin), firstNew);
    if (at == std::string::npos) {
        m_aRecords.resize(firstNew);
        m_aLive.resize(firstNew);
        return false;
    }
    // An element at 10 in the markup that lands at 50 in the document moves all the new records by
    // 40.
    const int64_t delta = static_cast<int64_t>(at) - static_cast<int64_t>(begin);
    for (size_t i = firstNew; i < m_aRecords.size(); ++i)
        MoveOffsets(m_aRecords[i], 0, delta);
    Link(parent, sibling, before, index);
    TakePlace(index, asChild);
    return true;
}

bool CXmlDocument::SetElementText(int index, const char *text, bool asCData)
{
    if (!IsLiveElement(index) || m_aRecords[index].iFirstChild)
        return false;
    const std::string_view value = text ? std::string_view(text) : std::string_view();
    std::string content;
    // A value holding "]]>" would end the section early, so it is written escaped instead;
    // ElementText reads both forms back.
    if (asCData && value.find("]]>") == std::string_view::npos)
        content = "<![CDATA[" + std::string(value) + "]]>";
    else
        content = EscapeText(value);

    const ElementRecord record = m_aRecords[index];
    if (!IsEmptyElement(index)) {
        // nStartEnd lies before the replaced content and stays, while the end tag's offsets move
        // with the change in length.
        return Replace(record.nStartEnd + 1, record.nEndStart - record.nStartEnd - 1, content, m_aRecords.size());
    }
    // "/>" becomes ">", the content and an end tag.
    const std::string name(NameOf(index));
    const size_t slash = static_cast<size_t>(record.nEndStart);
    // Both bytes of "/>" are replaced, so this element's end offsets lie before the part that
    // moves and are set by hand. Text x in <a/> has slash 2 and gives nStartEnd 2, nEndStart 4 and
    // nEndEnd 7.
    if (!Replace(slash, 2, ">" + content + "</" + name + ">", m_aRecords.size()))
        return false;
    ElementRecord &filled = m_aRecords[index];
    filled.nStartEnd = static_cast<int32_t>(slash);
    filled.nEndStart = static_cast<int32_t>(slash + 1 + content.size());
    filled.nEndEnd = static_cast<int32_t>(filled.nEndStart + 2 + name.size());
    return true;
}

bool CXmlDocument::SetAttribute(int index, const char *name, const char *value)
{
    if (!IsLiveElement(index) || !IsWritableName(name))
        return false;
    const std::string escaped = EscapeAttribute(value ? value : "");
    const ElementRecord &record = m_aRecords[index];
    const std::vector<AttributeTokens> attributes = StartTagAttributes(m_strText, record);
    const AttributeTokens *found = FindAttribute(attributes, name);
    // Only the bytes between the quotes change. The value may stand in either kind of quote, which
    // works because EscapeAttribute replaces both.
    if (found && found->bHasValue)
        return Replace(found->value.nStart, found->value.Length(), escaped, m_aRecords.size());
    // A new attribute goes before the tag's ">" (before "/>" when empty).
    const size_t pos = static_cast<size_t>(IsEmptyElement(index) ? record.nEndStart : record.nStartEnd);
    // Adding b with value 1 to <a/> inserts six bytes at the slash, so the slash goes from 2 to 8
    // and the ">" from 3 to 9.
    return Replace(pos, 0, " " + std::string(name) + "=\"" + escaped + "\"", m_aRecords.size());
}

bool CXmlDocument::SetAttribute(int index, const char *name, int value)
{
    return SetAttribute(index, name, std::to_string(value).c_str());
}

bool CXmlDocument::SetAttribute(const char *name, const char *value)
{
    // Without a current element the index is 0, which the indexed form refuses.
    return SetAttribute(Live(m_iPos), name, value);
}

bool CXmlDocument::SetAttribute(const char *name, int value)
{
    return SetAttribute(Live(m_iPos), name, value);
}

// Unlinks the element, cuts its markup (and the white space after it when a
// "<" or the end follows) and retires its records and its descendants'.
// Answers its previous sibling.
int32_t CXmlDocument::Remove(int32_t index)
{
    const ElementRecord record = m_aRecords[index];
    const int32_t previous = PreviousSibling(index);
    int32_t &link = previous ? m_aRecords[previous].iNextSibling : m_aRecords[record.iParent].iFirstChild;
    // Unlinked while the records are whole, since the loop below blanks them, links included. The
    // copy made above keeps the offsets for the cut.
    link = record.iNextSibling;

    const size_t start = static_cast<size_t>(record.nStart);
    const size_t end = SkipWhiteBeforeTag(m_strText, static_cast<size_t>(record.nEndEnd) + 1);
    // Records nest, so those that start inside the element are its own.
    for (size_t i = 1; i < m_aRecords.size(); ++i) {
        if (m_aLive[i] && m_aRecords[i].nStart >= record.nStart && m_aRecords[i].nStart <= record.nEndEnd) {
            // The entry is blanked but keeps its slot, so other indices stay valid. It has to be
            // retired before Replace, which would otherwise move its offsets.
            m_aRecords[i] = kNoRecord;
            m_aLive[i] = 0;
        }
    }
    Replace(start, end - start, {}, m_aRecords.size()); // shrinks: cannot be refused
    return previous;
}

bool CXmlDocument::RemoveElement()
{
    const int32_t current = Live(m_iPos);
    if (!current)
        return false;
    // The previous sibling becomes current, so the next FindSibling goes on with the element after
    // the removed one. If the first was removed there is no current element, and the search starts
    // at the new first child.
    m_iPos = Remove(current);
    m_iPosChild = 0;
    DropRetiredPositions();
    return true;
}

bool CXmlDocument::RemoveChild()
{
    const int32_t child = Live(m_iPosChild);
    if (!child)
        return false;
    // As in RemoveElement, a following FindChild continues behind the gap.
    m_iPosChild = Remove(child);
    DropRetiredPositions();
    return true;
}

// Positions restored from another document's saves may sit inside what a
// removal took away; they count as none from then on.
void CXmlDocument::DropRetiredPositions()
{
    m_iPosParent = Live(m_iPosParent);
    m_iPos = Live(m_iPos);
    m_iPosChild = Live(m_iPosChild);
    m_nNodeKind = m_iPos ? 1 : 0;
}

// ---- configuration command

bool BuildConfigCmdRequest(CXmlDocument &document, const char *command)
{
    // Builds a table element holding head, params and data, stopping at the first step that fails.
    // Each AppendElement makes its element current, so version and charset land on head and
    // configCmd on params; a null command is written as an empty value. The last EnterElement
    // leaves the position inside data, ready for the caller to append there.
    static const char kTemplate[] = "<?xml version=\"1.0\" encoding=\"UTF - 8\"?>\r\n <table/>";
    return document.SetText(kTemplate) && document.FindSibling("table") && document.EnterElement() &&
           document.AppendElement("head") && document.SetAttribute("version", "1.0") &&
           document.SetAttribute("charset", "utf - 8") && document.AppendElement("params") &&
           document.SetAttribute("configCmd", command) && document.AppendElement("data") && document.EnterElement();
}
