/*
 * Tests whether a document's text and element table agree, and stops at the first mismatch. The
 * walk starts at record 0 and keeps the parents still to visit in a vector, so deep nesting does
 * not use up the call stack. Each link is compared with the table's bound before its record is
 * read, and the cursor is checked last, once the tree itself has passed.
 */
#include "sgw_xml_doc_check.h"

#include <vector>

#include "sgw_xml_doc.h"

namespace {

bool Fail(std::string *why, const std::string &text, uint32_t index)
{
    if (why)
        *why = text + " (record " + std::to_string(index) + ")";
    return false;
}

} // namespace

bool CheckXmlDocConsistency(const SgwXmlDoc &doc, std::string *why)
{
    const std::string &text = doc.Text();
    const int64_t size = static_cast<int64_t>(text.size());
    const uint32_t free = doc.NextFreeIndex();
    const XmlElementRecord &root = doc.Record(0);
    if (root.nStart != 0 || root.nLength != size)
        return Fail(why, "document record does not span the text", 0);

    // Walk the tree without recursion: (parent, first child) pairs.
    std::vector<uint32_t> parents = {0};
    uint64_t visited = 0;
    while (!parents.empty()) {
        const uint32_t p = parents.back();
        parents.pop_back();
        const XmlElementRecord &pr = doc.Record(p);
        // Children must lie between their parent's tags. In "<a><b/></a>" a starts at 0, is 11
        // long and has tags of 3 and 4 bytes, so b must fit into 3 to 7. The document has no tags
        // and offers its whole text.
        const int64_t innerStart = p ? int64_t(pr.nStart) + pr.nStartTagLen : 0;
        const int64_t innerEnd = p ? int64_t(pr.nStart) + pr.nLength - pr.nEndTagLen : size;
        uint32_t prev = 0;
        int64_t prevEnd = innerStart;
        for (uint32_t e = pr.iElemChild; e; e = doc.Record(e).iElemNext) {
            if (e >= free)
                return Fail(why, "link beyond the table", e);
            // Fewer than free records can be linked, so a count above it means some record was
            // reached twice; without this bound a loop of links could keep the walk going.
            if (++visited > free)
                return Fail(why, "cycle in the links", e);
            const XmlElementRecord &r = doc.Record(e);
            if (r.iElemParent != p)
                return Fail(why, "parent link does not match", e);
            if (r.nStartTagLen <= 0 || r.nEndTagLen < 0 || int64_t(r.nLength) < int64_t(r.nStartTagLen) + r.nEndTagLen)
                return Fail(why, "tag lengths do not fit the element", e);
            if (r.nStart < prevEnd || int64_t(r.nStart) + r.nLength > innerEnd)
                return Fail(why, "element outside its parent or overlapping its sibling", e);
            // Reading the text here relies on the two tests above: a positive length inside the
            // parent's range puts nStart inside the text.
            if (text[static_cast<size_t>(r.nStart)] != '<')
                return Fail(why, "element does not start at '<'", e);
            if (prev == 0) {
                if (!(r.nFlags & SgwXmlDoc::MNF_FIRST))
                    return Fail(why, "first child not flagged", e);
            } else if (r.iElemPrev != prev || (r.nFlags & SgwXmlDoc::MNF_FIRST)) {
                return Fail(why, "previous link does not match", e);
            }
            if (r.iElemChild)
                parents.push_back(e);
            prev = e;
            prevEnd = int64_t(r.nStart) + r.nLength;
        }
        // prev is now the last child, which the first child's iElemPrev has to name.
        if (pr.iElemChild && doc.Record(pr.iElemChild).iElemPrev != prev)
            return Fail(why, "first child does not point at the last", pr.iElemChild);
    }
    const uint32_t cur = doc.CursorCurrent();
    const uint32_t child = doc.CursorChild();
    const uint32_t parent = doc.CursorParent();
    if (cur >= free || child >= free || parent >= free)
        return Fail(why, "cursor beyond the table", cur);
    if (cur && doc.Record(cur).iElemParent != parent)
        return Fail(why, "cursor element is not a child of the cursor parent", cur);
    // A cursor child needs a current element, while a parent without a current element is
    // accepted.
    if (child && (!cur || doc.Record(child).iElemParent != cur))
        return Fail(why, "cursor child is not a child of the cursor element", child);
    return true;
}
