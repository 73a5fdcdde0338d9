#pragma once
// Field-level reading and writing shared by the envelope, the bodies and
// their items. Texts are ANSI in memory and UTF-8 in the tree; every field
// is written, also when empty.
#include <memory>
#include <string>
#include <vector>

#include <libxml/tree.h>

namespace fwagent {

// A child element holding the text exactly (escaped, then handed to the
// child-creation call that resolves the entities again).
xmlNodePtr AddTextElement(xmlNodePtr parent, const char *name, const std::string &ansiText);
// A child element holding the decimal text of value.
xmlNodePtr AddIntElement(xmlNodePtr parent, const char *name, int value);

// Reads fields in their declared order: each is searched from a cursor
// (starting at the element's first child) among the cursor node and its
// following siblings. Found: the field is read and the cursor moves past
// the element. Not found: the field and the cursor stay. So an element that
// stands before one already read is not found.
class COrderedReader
{
public:
    explicit COrderedReader(xmlNodePtr element) : m_cursor(element != nullptr ? element->children : nullptr) {}
    void Text(const char *name, std::string &field);
    void Int(const char *name, int &field);
    // The next element of that name, or null; moves the cursor past it.
    xmlNodePtr Element(const char *name);

private:
    xmlNodePtr m_cursor;
};

// One scalar field of T: its element name and the text or int member.
template <class T>
struct TField
{
    const char *name;
    std::string T::*text;
    int T::*number;
    TField(const char *n, std::string T::*t) : name(n), text(t), number(nullptr) {}
    TField(const char *n, int T::*v) : name(n), text(nullptr), number(v) {}
};

// The fields of a table, in table order, with the ordered reader.
template <class T, size_t N>
void ReadFields(COrderedReader &reader, T &object, const TField<T> (&fields)[N])
{
    for (const TField<T> &f : fields) {
        if (f.text != nullptr)
            reader.Text(f.name, object.*f.text);
        else
            reader.Int(f.name, object.*f.number);
    }
}

// One child element per field, in table order.
template <class T, size_t N>
void WriteFields(xmlNodePtr element, const T &object, const TField<T> (&fields)[N])
{
    for (const TField<T> &f : fields) {
        if (f.text != nullptr)
            AddTextElement(element, f.name, object.*f.text);
        else
            AddIntElement(element, f.name, object.*f.number);
    }
}

template <class T, size_t N>
bool EqualFields(const T &a, const T &b, const TField<T> (&fields)[N])
{
    for (const TField<T> &f : fields)
        if (f.text != nullptr ? a.*f.text != b.*f.text : a.*f.number != b.*f.number)
            return false;
    return true;
}

// A new element named name (the caller attaches or frees it).
xmlNodePtr NewElement(const char *name);

// Appends one new item per child element named Item::kElementName, in
// document order; elements of other names between them are skipped. The
// list is not cleared first.
template <class Item>
void ReadItems(xmlNodePtr element, std::vector<std::shared_ptr<Item>> &list)
{
    if (element == nullptr)
        return;
    COrderedReader reader(element);
    while (xmlNodePtr child = reader.Element(Item::kElementName))
        list.push_back(std::make_shared<Item>(child));
}

// Adds one child element per item, in list order.
template <class Item>
void WriteItems(xmlNodePtr parent, const std::vector<std::shared_ptr<Item>> &list)
{
    for (const auto &item : list)
        if (item)
            xmlAddChild(parent, item->ToXml());
}

} // namespace fwagent
