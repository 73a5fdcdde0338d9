/*
 * Splits a text into nodes, one per ScanNode call, without keeping state between calls. The first
 * bytes after "<" choose the kind, and each branch then looks for that kind's own terminator. A
 * caller walks a text by passing each node's end as the next pos until NODE_NONE. Malformed input
 * becomes a NODE_ERROR with a message and an end past its start, so such a walk still moves
 * forward. ScanDoctype calls back into ScanNode for markup nested in a declaration.
 */
#include "sgw_xml_scan.h"

#include <cstdio>
#include <cstring>

namespace sgw_xml {

std::string Format(const char *fmt, const char *a, int32_t offset)
{
    // The first call only measures, so a tag name of any length fits. The extra byte holds the
    // terminator that snprintf writes and is cut off again below.
    int n = std::snprintf(nullptr, 0, fmt, a, offset);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&out[0], out.size(), fmt, a, offset);
    out.resize(static_cast<size_t>(n));
    return out;
}

namespace {

inline bool IsNameStart(unsigned char c)
{
    // Bytes from 0x7B up are accepted without decoding, which lets names start with a UTF-8
    // multibyte character. The parameter must be unsigned, or those bytes would compare as
    // negative where char is signed. Digits, "-" and "." are refused as a first character.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ':' || c == '_' || c >= 0x7B;
}

// "%s at offset %d unterminated" for a node that met the end of the text.
void Unterminated(XmlNode &node, const char *what, int32_t len)
{
    node.error = Format("%s at offset %d unterminated", what, node.start);
    node.kind = NODE_ERROR;
    node.end = len;
}

// Error node: runs to the next ">" (inclusive) or up to the next "<".
void ErrorNode(const char *t, int32_t len, XmlNode &node, const char *what, int32_t offset)
{
    node.kind = NODE_ERROR;
    node.error = Format("Incorrect %s at offset %d", what, offset);
    // Starts behind the node's own "<", which would otherwise end it at once with no length.
    // "<1>x" gives a node of 3 bytes, while "<1<b>" gives one of 2, so that "<b>" is still read as
    // a tag. If neither character follows, the message is replaced by the unterminated one.
    for (int32_t i = node.start + 1; i < len; ++i) {
        if (t[i] == '>') {
            node.end = i + 1;
            return;
        }
        if (t[i] == '<') {
            node.end = i;
            return;
        }
    }
    Unterminated(node, "tag", len);
}

// Index of the first ">" at or after from that lies outside quotes; -1 when none.
int32_t FindTagEnd(const char *t, int32_t len, int32_t from)
{
    // Each quote kind is ignored inside the other, so an apostrophe in a double-quoted value opens
    // nothing. In <a b="x>y"> the ">" at offset 7 is skipped and 10 is returned.
    bool dq = false;
    bool sq = false;
    for (int32_t i = from; i < len; ++i) {
        char c = t[i];
        if (c == '"' && !sq)
            dq = !dq;
        else if (c == '\'' && !dq)
            sq = !sq;
        else if (c == '>' && !dq && !sq)
            return i;
    }
    return -1;
}

// The document type declaration: to the first ">" that closes no nested markup.
void ScanDoctype(const char *t, int32_t len, XmlNode &node)
{
    int32_t i = node.start + 3;
    while (i < len) {
        if (t[i] == '>') {
            node.end = i + 1;
            return;
        }
        if (t[i] != '<') {
            ++i;
            continue;
        }
        XmlNode nested;
        // Nested markup is consumed whole, so its ">" cannot end the declaration: in <!DOCTYPE r
        // [<!ELEMENT r ANY>]> only the last one does. The recursion stays one level deep, because
        // a "<!D" met with inDoctype set is an error and does not come back here.
        ScanNode(t, len, i, nested, true);
        if (nested.kind == NODE_ERROR) {
            // Nested markup that runs off the end of the text is reported as an unterminated
            // Doctype at the outer offset. Other errors keep their own message, and the node ends
            // where the bad markup ends.
            if (nested.end >= len && nested.error.find("unterminated") != std::string::npos)
                break;
            node.kind = NODE_ERROR;
            node.error = nested.error;
            node.end = nested.end;
            return;
        }
        i = nested.end;
    }
    Unterminated(node, "Doctype", len);
}

} // namespace

void ScanNode(const char *t, int32_t len, int32_t pos, XmlNode &node, bool inDoctype)
{
    // Clears what an earlier scan left, so callers can reuse one node; the branches below set only
    // the fields they need.
    node = XmlNode();
    node.start = pos;
    if (pos >= len) {
        node.kind = NODE_NONE;
        node.end = pos;
        return;
    }
    if (t[pos] != '<') {
        bool white = true;
        int32_t i = pos;
        for (; i < len && t[i] != '<'; ++i)
            if (!IsSpace(t[i]))
                white = false;
        node.kind = white ? NODE_WHITESPACE : NODE_TEXT;
        node.end = i;
        return;
    }
    if (pos + 1 >= len) {
        node.kind = NODE_ERROR;
        Unterminated(node, "tag", len);
        return;
    }
    const unsigned char c1 = static_cast<unsigned char>(t[pos + 1]);
    if (c1 == '/') {
        node.kind = NODE_END_TAG;
        node.nameStart = pos + 2;
        int32_t i = node.nameStart;
        while (i < len && !IsSpace(t[i]) && t[i] != '/' && t[i] != '>')
            ++i;
        node.nameEnd = i;
        // End tags carry no attributes, so quotes are not considered and the first ">" closes the
        // tag. "</a >" has its name at 2 to 3 and its end at 5.
        const void *gt = std::memchr(t + pos, '>', static_cast<size_t>(len - pos));
        if (!gt) {
            Unterminated(node, "Element end tag", len);
            return;
        }
        node.end = static_cast<int32_t>(static_cast<const char *>(gt) - t) + 1;
        return;
    }
    if (c1 == '?') {
        node.kind = NODE_PI;
        for (int32_t i = pos + 2; i < len; ++i) {
            if (t[i] == '>' && t[i - 1] == '?') {
                node.end = i + 1;
                return;
            }
        }
        Unterminated(node, "Processing instruction", len);
        return;
    }
    if (c1 == '!') {
        if (pos + 2 >= len) {
            Unterminated(node, inDoctype ? "Doctype" : "tag", len);
            return;
        }
        const char c2 = t[pos + 2];
        if (c2 == '-') {
            if (pos + 3 >= len) {
                Unterminated(node, inDoctype ? "Doctype" : "tag", len);
                return;
            }
            if (t[pos + 3] != '-') {
                ErrorNode(t, len, node, "comment tag", pos);
                return;
            }
            node.kind = NODE_COMMENT;
            // Starting at pos + 4 keeps the look back to i - 2 behind the "<!" of this node.
            for (int32_t i = pos + 4; i < len; ++i) {
                if (t[i] == '>' && t[i - 1] == '-' && t[i - 2] == '-') {
                    node.end = i + 1;
                    return;
                }
            }
            Unterminated(node, inDoctype ? "Doctype" : "Comment", len);
            return;
        }
        if (c2 == '[') {
            if (inDoctype) {
                ErrorNode(t, len, node, "! tag", pos);
                return;
            }
            if (pos + 3 >= len) {
                Unterminated(node, "tag", len);
                return;
            }
            if (t[pos + 3] != 'C') {
                ErrorNode(t, len, node, "tag", pos);
                return;
            }
            node.kind = NODE_CDATA;
            // Markup inside the section is passed over, since only "]]>" ends it. The bound keeps
            // the read of i + 2 inside the text.
            for (int32_t i = pos + 4; i + 2 < len; ++i) {
                if (t[i] == ']' && t[i + 1] == ']' && t[i + 2] == '>') {
                    node.end = i + 3;
                    return;
                }
            }
            Unterminated(node, "CDATA Section", len);
            return;
        }
        if (c2 == 'D') {
            if (inDoctype) {
                ErrorNode(t, len, node, "! tag", pos);
                return;
            }
            node.kind = NODE_DOCTYPE;
            ScanDoctype(t, len, node);
            return;
        }
        if (c2 == 'E' || c2 == 'A' || c2 == 'N') {
            node.kind = NODE_DOCTYPE;
            // Quotes count here, so an entity value such as "a>b" does not cut the declaration
            // short.
            int32_t end = FindTagEnd(t, len, pos + 2);
            if (end < 0) {
                Unterminated(node, "Doctype", len);
                return;
            }
            node.end = end + 1;
            return;
        }
        ErrorNode(t, len, node, "! tag", pos);
        return;
    }
    if (IsNameStart(c1)) {
        node.kind = NODE_ELEMENT;
        node.nameStart = pos + 1;
        int32_t i = node.nameStart;
        while (i < len && !IsSpace(t[i]) && t[i] != '/' && t[i] != '>')
            ++i;
        node.nameEnd = i;
        int32_t end = FindTagEnd(t, len, i);
        if (end < 0) {
            Unterminated(node, inDoctype ? "Doctype" : "Element tag", len);
            return;
        }
        node.end = end + 1;
        // The "/" marks an empty element only straight after the name, white space or a closing
        // quote. "<a/>" has nameEnd 2 and "/" at 2, so it is empty; in "<a b=c/>" the "/" follows
        // "c" and is taken as part of the unquoted value.
        if (end - 1 >= node.nameEnd && t[end - 1] == '/') {
            int32_t before = end - 2;
            node.empty = before + 1 == node.nameEnd || IsSpace(t[before]) || t[before] == '"' || t[before] == '\'';
        }
        return;
    }
    ErrorNode(t, len, node, "tag name character", pos);
}

} // namespace sgw_xml
