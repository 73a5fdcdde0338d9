#pragma once
// The library's XML document: one contiguous text and a table of element
// records that say where each element lies in it and how it links to its
// parent, children and siblings. Reading walks the table with a cursor;
// building splices markup into the text and shifts the records behind the
// edit, so the text is always exactly what a request sends.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct XmlElementRecord
{
    int32_t nStart;          // offset of the element's "<"
    int32_t nLength;         // start tag to the end of the end tag
    int32_t nStartTagLen;
    int32_t nEndTagLen;      // 0 for an empty or not-ended element
    uint32_t nFlags;
    uint32_t nLevel;         // 0 for a top-level element
    uint32_t iElemParent;
    uint32_t iElemChild;     // first child, 0 when none
    uint32_t iElemNext;      // 0 for the last child
    uint32_t iElemPrev;      // for the first child: the last child
};

class SgwXmlDoc
{
public:
    enum Flags : uint32_t {
        MNF_FIRST = 0x80000,       // first child of its parent
        MNF_NONENDED = 0x100000,   // no end tag was found: only the start tag
        MNF_ILLDATA = 0x200000,    // an error was met inside the element
        MNF_ILLFORMED = 0x800000,  // set on the record a parse started from
    };

    SgwXmlDoc();
    explicit SgwXmlDoc(const char *text);
    SgwXmlDoc(const SgwXmlDoc &) = delete;
    SgwXmlDoc &operator=(const SgwXmlDoc &) = delete;

    // Replaces the text (null clears it) and parses; true when well formed.
    bool SetText(const char *text);
    // Reads the whole file as the text and parses it; false when the file
    // cannot be opened (nothing changes then), else the parse result.
    bool LoadFile(const char *path);

    const std::string &Text() const { return m_strDoc; }
    const std::string &Result() const { return m_strResult; }
    bool IsWellFormed() const;

    bool FindSibling(const char *name = nullptr, bool wrap = false);
    bool FindChild(const char *name = nullptr, bool wrap = false);
    bool EnterElement();
    bool LeaveElement();

    std::string ElementData() const;
    std::string ChildData() const;
    std::string ElementAttribute(const char *name) const;
    std::string ChildAttribute(const char *name) const;
    std::string ElementContent() const;
    // Name of the current element; empty without one.
    std::string ElementName() const;

    bool AppendElement(const char *name, const char *value = nullptr);
    bool AppendElement(const char *name, int32_t value);
    void SetAttribute(const char *name, const char *value);
    bool AppendFragment(const char *text);

    // Table access for checks: record 0 is the document.
    uint32_t NextFreeIndex() const { return m_iPosFree; }
    // Records the table has room for.
    uint64_t Capacity() const { return m_capacity; }
    // Document flags: always 0 here (names compare case-sensitively).
    uint32_t DocFlags() const { return m_nDocFlags; }
    const XmlElementRecord &Record(uint32_t index) const { return Elem(index); }
    uint32_t CursorParent() const { return m_iPosParent; }
    uint32_t CursorCurrent() const { return m_iPos; }
    uint32_t CursorChild() const { return m_iPosChild; }

    static std::string Escape(const std::string &text, bool attribute);
    static std::string Unescape(const char *text, size_t len);

private:
    static constexpr uint32_t kSegmentBits = 16;
    static constexpr uint32_t kSegmentSize = 1u << kSegmentBits;

    XmlElementRecord &Elem(uint32_t i) { return m_segments[i >> kSegmentBits][i & (kSegmentSize - 1)]; }
    const XmlElementRecord &Elem(uint32_t i) const { return m_segments[i >> kSegmentBits][i & (kSegmentSize - 1)]; }
    uint32_t NewRecord();
    void EnsureCapacity(uint64_t count);

    bool Parse(const std::string &earlierResult);
    uint32_t ScanElements(const char *text, int32_t len, uint32_t virtualParent);
    void SetMessage(const std::string &message);
    void LinkLastChild(uint32_t parent, uint32_t child);
    void LinkAfter(uint32_t parent, uint32_t after, uint32_t child);
    void CloseNotEnded(uint32_t elem);

    bool NameMatches(uint32_t elem, const char *name) const;
    std::string NameOf(uint32_t elem) const;
    std::string DataOf(uint32_t elem) const;
    std::string AttributeOf(uint32_t elem, const char *name) const;
    bool Find(uint32_t parent, uint32_t &pos, const char *name, bool wrap) const;

    // Replaces len bytes at pos with text and moves the table to match:
    // records starting at or after pos + len shift, elem and its ancestors
    // (and the document) grow by the change.
    void Splice(int32_t pos, int32_t len, const std::string &text, uint32_t elem);
    void Shift(int32_t from, int32_t delta, uint32_t exceptFrom);

    // Where new markup goes under the cursor; see the .cpp.
    struct Placement
    {
        int kind;          // 0 after current, 1 empty parent, 2 parent with empty content, 3 before parent's end
        int32_t pos;       // insertion point (kind 1: the "/" of the parent's tag)
    };
    Placement Place(bool skipWhitespace) const;
    // Inserts markup (with lineEnd after it when asked) where Place says; the
    // offset of the markup's first byte goes to *markupStart.
    void Insert(const Placement &where, const std::string &markup, bool lineEnd, int32_t *markupStart);

    std::string m_strDoc;
    std::string m_strResult;
    uint32_t m_nDocFlags = 0;
    uint32_t m_iPosParent = 0;
    uint32_t m_iPos = 0;
    uint32_t m_iPosChild = 0;
    uint32_t m_iPosFree = 1;
    uint64_t m_capacity = 0;
    std::vector<std::unique_ptr<XmlElementRecord[]>> m_segments;
    std::vector<uint32_t> m_segmentSizes;
};
