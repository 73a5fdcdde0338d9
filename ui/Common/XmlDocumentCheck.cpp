#include "XmlDocumentCheck.h"

#include <cstring>
#include <utility>
#include <vector>

#include "XmlDocument.h"

namespace {

bool Fail(std::string *why, int index, const char *what)
{
    if (why)
        *why = "record " + std::to_string(index) + ": " + what;
    return false;
}

bool IsZero(const ElementRecord &record)
{
    static const ElementRecord kZero = {};
    return std::memcmp(&record, &kZero, sizeof record) == 0;
}

} // namespace

bool CheckXmlDocument(const CXmlDocument &document, std::string *why)
{
    const std::string &text = document.GetText();
    const int64_t size = static_cast<int64_t>(text.size());
    const int count = document.GetRecordCount();
    if (count < 1)
        return Fail(why, 0, "no document record");

    const ElementRecord &root = document.GetRecord(0);
    if (root.nStart || root.nStartEnd || root.nEndEnd || root.nReserved || root.iParent || root.iNextSibling)
        return Fail(why, 0, "document record holds offsets or links");
    if (root.iFirstChild && root.nEndStart != size)
        return Fail(why, 0, "end start is not the text length");

    for (int i = 1; i < count; ++i) {
        const ElementRecord &r = document.GetRecord(i);
        if (!document.IsLiveElement(i)) {
            if (!IsZero(r))
                return Fail(why, i, "retired record not zeroed");
            continue;
        }
        if (r.nStart < 0 || r.nEndEnd >= size || r.nStart >= r.nStartEnd)
            return Fail(why, i, "offsets outside the text or out of order");
        const bool empty = r.nEndStart + 1 == r.nStartEnd;
        if (empty ? r.nEndEnd != r.nStartEnd : !(r.nStartEnd < r.nEndStart && r.nEndStart < r.nEndEnd))
            return Fail(why, i, "tag offsets out of order");
        if (text[r.nStart] != '<' || text[r.nStartEnd] != '>' || text[r.nEndEnd] != '>' ||
            text[r.nEndStart] != (empty ? '/' : '<'))
            return Fail(why, i, "offsets do not stand on the tag characters");
        if (r.nReserved)
            return Fail(why, i, "reserved field set");
        if (r.iParent < 0 || r.iParent >= count || (r.iParent && !document.IsLiveElement(r.iParent)))
            return Fail(why, i, "parent is not a live element");
    }

    // Walk the links from the document record: each live record once, inside
    // its parent, after its previous sibling.
    std::vector<char> seen(count, 0);
    std::vector<int> pending = {0};
    while (!pending.empty()) {
        const int parent = pending.back();
        pending.pop_back();
        const ElementRecord &p = document.GetRecord(parent);
        int64_t floor = parent ? p.nStartEnd : -1;
        for (int c = p.iFirstChild; c; c = document.GetRecord(c).iNextSibling) {
            if (c < 0 || c >= count || !document.IsLiveElement(c))
                return Fail(why, parent, "links to a record that is not a live element");
            if (seen[c])
                return Fail(why, c, "linked twice");
            seen[c] = 1;
            const ElementRecord &r = document.GetRecord(c);
            if (r.iParent != parent)
                return Fail(why, c, "parent field does not name the linking parent");
            if (r.nStart <= floor)
                return Fail(why, c, "starts before its parent's start tag ends or its previous sibling ends");
            if (parent && r.nEndEnd >= p.nEndStart)
                return Fail(why, c, "ends after its parent's end tag starts");
            if (parent == 0 && c != p.iFirstChild)
                return Fail(why, c, "a second root element");
            floor = r.nEndEnd;
            pending.push_back(c);
        }
    }
    for (int i = 1; i < count; ++i) {
        if (document.IsLiveElement(i) && !seen[i])
            return Fail(why, i, "live but not linked");
    }

    const std::pair<int, const char *> positions[] = {
        {document.GetParentPosition(), "parent position"},
        {document.GetCurrentPosition(), "current position"},
        {document.GetChildPosition(), "child position"},
    };
    for (const auto &position : positions) {
        if (position.first && !document.IsLiveElement(position.first))
            return Fail(why, position.first, position.second);
    }
    if (document.GetCurrentKind() != (document.GetCurrentPosition() ? 1 : 0))
        return Fail(why, document.GetCurrentPosition(), "current kind does not match the current position");
    return true;
}
