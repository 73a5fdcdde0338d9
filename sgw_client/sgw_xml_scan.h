#pragma once
// The lexical layer of the XML document: splits a text into nodes (start
// and end tags, text, comments, CDATA, declarations) without building
// anything. The document's parser and its data reading walk texts with it.
#include <cstdint>
#include <string>

namespace sgw_xml {

enum NodeKind {
    NODE_NONE,        // end of text
    NODE_WHITESPACE,
    NODE_TEXT,
    NODE_ELEMENT,     // start tag
    NODE_END_TAG,
    NODE_PI,
    NODE_COMMENT,
    NODE_CDATA,
    NODE_DOCTYPE,     // also <!ELEMENT, <!ATTLIST, <!NOTATION (and <!ENTITY)
    NODE_ERROR,
};

struct XmlNode
{
    NodeKind kind = NODE_NONE;
    int32_t start = 0;
    int32_t end = 0;       // one past the node's last byte
    int32_t nameStart = 0; // start and end tags
    int32_t nameEnd = 0;
    bool empty = false;    // empty-element tag
    std::string error;     // NODE_ERROR
};

inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A message with one text (a tag name, any length) and one offset.
std::string Format(const char *fmt, const char *a, int32_t offset);

// Reads the node that starts at pos of the len bytes at t. inDoctype: the
// node stands inside a document type declaration.
void ScanNode(const char *t, int32_t len, int32_t pos, XmlNode &node, bool inDoctype = false);

} // namespace sgw_xml
