#pragma once
// A small in-memory XML document: the text exactly as stored plus a table of
// element records that index it. Reading walks the table with three positions
// (parent, current, child); edits change the text in place and shift the
// records behind them, so the text is always what a save writes.
// Plain C++: no Qt, so that its fuzz target links nothing else.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Eight 32-bit ints, all offsets into the document text.
struct ElementRecord
{
    int32_t nStart;       // the start tag's "<"
    int32_t nStartEnd;    // the start tag's ">"
    int32_t nEndStart;    // the end tag's "<"; the "/" of an empty element
    int32_t nEndEnd;      // the end tag's ">"; the ">" of an empty element
    int32_t nReserved;    // always 0
    int32_t iParent;      // 0 for the root element
    int32_t iFirstChild;  // 0 for none
    int32_t iNextSibling; // 0 for none
};
static_assert(sizeof(ElementRecord) == 32, "eight 32-bit ints");

class CXmlDocument
{
public:
    CXmlDocument();
    CXmlDocument(const CXmlDocument &other) = default;
    // Takes the other's text, records and positions, and adds its saved
    // positions to this one's (the other's wins where both use a name).
    CXmlDocument &operator=(const CXmlDocument &other);

    // Replaces the document (null: empty) and parses it; true when a root
    // element was found. Positions reset, saved positions cleared. A text too
    // large for 32-bit offsets is refused and nothing changes.
    bool SetText(const char *text);
    // Reads the whole file byte for byte and parses it; on a missing, empty,
    // unreadable or too large file, or a failed parse, the document is left
    // empty and the answer is false.
    bool LoadFile(const char *path);
    // Writes the text in one write; an empty text makes an empty file.
    bool SaveFile(const char *path) const;
    bool HasRoot() const;

    // Searches the current level after the current position for an element
    // of that name (any element for a null or empty name). With wrap, a miss
    // searches again from the first element of the level.
    bool FindSibling(const char *name = nullptr, bool wrap = false);
    // The same among the current element's children, after the child position.
    bool FindChild(const char *name = nullptr, bool wrap = false);
    bool EnterElement();
    bool LeaveElement();

    std::string ElementName() const;
    // Name of the n-th attribute (from 0) of the current element.
    std::string AttributeNameAt(int n) const;
    // Unescaped value of that attribute of the element at index.
    std::string Attribute(int index, const char *name) const;
    // The content of an element without children, unescaped (a CDATA
    // section as it stands); empty for an element with children.
    std::string ElementText(int index) const;
    // From the element's "<" to its end tag's ">", with the white space after
    // it when a "<" or the end of the text follows.
    std::string ElementMarkup(int index) const;

    bool SetElementText(int index, const char *text, bool asCData = false);
    // A new element after the current one (the last of the level when there
    // is none); it becomes the current position.
    bool AppendElement(const char *name, const char *value = nullptr);
    // The same, before the current one (the first of the level when none).
    bool AppendElementBefore(const char *name, const char *value = nullptr);
    // A new element among the current element's children, after the child
    // position; it becomes the child position.
    bool AppendChildElement(const char *name, const char *value = nullptr);
    // Parses one element from markup (leading text, comments and declarations
    // dropped) into the same places; a failure leaves the text as it was.
    bool InsertMarkup(const char *markup, bool before = false, bool asChild = false);
    bool SetAttribute(int index, const char *name, const char *value);
    bool SetAttribute(int index, const char *name, int value);
    bool SetAttribute(const char *name, const char *value);
    bool SetAttribute(const char *name, int value);
    // The previous sibling (or none) takes the removed element's place.
    bool RemoveElement();
    bool RemoveChild();

    bool SavePosition(const char *name);
    // A saved position that no longer names a live element counts as none.
    bool RestorePosition(const char *name);
    void ResetPosition();
    void ResetMainPosition();
    void ResetChildPosition();

    // What the document holds, for callers that use the indexes above and for
    // checks. GetRecord answers a zeroed record for an index out of range.
    const std::string &GetText() const { return m_strText; }
    const std::string &GetError() const { return m_strError; }
    int GetParentPosition() const { return m_iPosParent; }
    int GetCurrentPosition() const { return m_iPos; }
    int GetChildPosition() const { return m_iPosChild; }
    int GetCurrentKind() const { return m_nNodeKind; }
    int GetRecordCount() const { return static_cast<int>(m_aRecords.size()); }
    const ElementRecord &GetRecord(int index) const;
    // True for an element of the document (not record 0, not removed).
    bool IsLiveElement(int index) const;

    static std::string EscapeText(std::string_view text);
    static std::string EscapeAttribute(std::string_view text);
    static std::string Unescape(std::string_view text);

    // Longest text the document takes: offsets are 32-bit. Tests lower it to
    // reach the refusals without gigabytes; answers the previous limit.
    static size_t SetTextLimit(size_t limit);

private:
    struct Positions
    {
        int32_t iParent;
        int32_t iCurrent;
        int32_t iChild;
    };

    bool SetTextBytes(std::string_view text);
    int32_t ParseElement(std::string_view text, int32_t parent);
    void SetError(const char *format, std::string_view name = {});

    int32_t Live(int32_t index) const { return IsLiveElement(index) ? index : 0; }
    bool IsEmptyElement(int32_t index) const;
    std::string_view NameOf(int32_t index) const;
    int32_t FindFrom(int32_t index, const char *name) const;
    int32_t PreviousSibling(int32_t index) const;
    std::string_view Content(int32_t index) const;

    bool Replace(size_t pos, size_t len, std::string_view with, size_t shiftRecords);
    size_t InsertPiece(int32_t parent, int32_t sibling, bool before, std::string_view piece, size_t records);
    void Link(int32_t parent, int32_t sibling, bool before, int32_t index);
    void TakePlace(int32_t index, bool asChild);
    bool AddElement(const char *name, const char *value, bool before, bool asChild);
    int32_t Remove(int32_t index);
    void DropRetiredPositions();

    std::string m_strText;
    std::string m_strError;
    std::vector<ElementRecord> m_aRecords;
    std::vector<uint8_t> m_aLive; // 1 for a record that names an element
    int32_t m_iPosParent = 0;
    int32_t m_iPos = 0;
    int32_t m_iPosChild = 0;
    int m_nNodeKind = 0; // 1 when the current position holds an element
    std::map<std::string, Positions> m_mapSavedPos;
};

// Builds a configuration-command request ("table" with "head", "params" and
// "data") and leaves the positions inside "data" for the caller's children.
bool BuildConfigCmdRequest(CXmlDocument &document, const char *command);
