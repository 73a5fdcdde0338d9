/*
 * Reads and writes the small XML document that carries the AES key, its IV and the database
 * secret. Parsing is strict: the tree is walked by hand, and an unknown, repeated or missing
 * element or attribute fails the whole document. The same shape checks guard both directions, so
 * text that cannot be parsed back for its values is not produced. Empty values pass here; whether
 * a set-up is complete is for the caller to ask.
 */
#include "viewbroker/DESetupFormat.h"

#include "xmlguard/XmlGuard.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace ViewBroker {

namespace {

constexpr size_t kKeyHex = 64;
constexpr size_t kIVHex = 32;
constexpr size_t kMinSecretHex = 32;
constexpr size_t kMaxSecretHex = 256;
constexpr int kMaxChildren = 3;

bool IsHex(const std::string &s)
{
    // An empty text passes this loop, so the callers below decide on emptiness and length first.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

bool ValidKey(const std::string &s) { return s.empty() || (s.size() == kKeyHex && IsHex(s)); }
bool ValidIV(const std::string &s) { return s.empty() || (s.size() == kIVHex && IsHex(s)); }
bool ValidSecret(const std::string &s)
{
    return s.empty() ||
           (s.size() >= kMinSecretHex && s.size() <= kMaxSecretHex && s.size() % 2 == 0 && IsHex(s));
}

bool NameIs(const xmlNode *node, const char *name)
{
    return node->name && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

struct DocFree {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};

// The element's text, which must be plain text (no child elements) of at
// most kMaxSecretHex bytes.
bool ReadText(const xmlNode *elem, std::string &out)
{
    out.clear();
    for (const xmlNode *c = elem->children; c; c = c->next) {
        if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE)
            return false;
        const size_t n = c->content ? std::strlen(reinterpret_cast<const char *>(c->content)) : 0;
        // out never exceeds the limit, so the subtraction cannot wrap. With 200 bytes gathered
        // from earlier nodes, a further node may bring at most 56.
        if (n > kMaxSecretHex - out.size())
            return false;
        out.append(reinterpret_cast<const char *>(c->content), n);
    }
    return true;
}

} // namespace

bool ParseDESetup(const char *data, size_t size, DESetupValues &out)
{
    // Cleared before the first check, so a caller that ignores the result finds empty values, not
    // those of an earlier parse.
    out = DESetupValues();
    if (!data || size == 0 || size > kMaxDESetupBytes)
        return false;

    // Quietly: libxml2 would print the bytes around a fault, secret included.
    std::unique_ptr<xmlDoc, DocFree> doc(
        XmlGuard::ReadMemory(data, size, "DESetup.xml", XML_PARSE_NOBLANKS));
    // A document with a DTD is refused, so it cannot declare entities or default attributes of its
    // own.
    if (!doc || doc->intSubset || doc->extSubset)
        return false;
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root || !NameIs(root, "DESetup") || root->ns)
        return false;

    bool versionSeen = false;
    for (const xmlAttr *a = root->properties; a; a = a->next) {
        // The cast works because libxml2 lays out xmlAttr and xmlNode with the same leading
        // fields, name among them.
        if (!NameIs(reinterpret_cast<const xmlNode *>(a), "Version") || versionSeen)
            return false;
        const xmlNode *v = a->children;
        // The value must be one text node of exactly "1"; "1.0" or an empty value is refused.
        if (!v || v->next || v->type != XML_TEXT_NODE || !v->content ||
            std::strcmp(reinterpret_cast<const char *>(v->content), "1") != 0)
            return false;
        versionSeen = true;
    }
    if (!versionSeen)
        return false;

    DESetupValues values;
    bool haveKey = false, haveIV = false, haveSecret = false;
    int children = 0;
    for (const xmlNode *c = root->children; c; c = c->next) {
        if (c->type == XML_COMMENT_NODE)
            continue;
        // Indentation may still arrive as blank text nodes; other text between the elements falls
        // through to the refusal below.
        if (c->type == XML_TEXT_NODE && xmlIsBlankNode(const_cast<xmlNode *>(c)))
            continue;
        if (c->type != XML_ELEMENT_NODE || c->properties || ++children > kMaxChildren)
            return false;
        std::string *target = nullptr;
        bool *seen = nullptr;
        if (NameIs(c, "AESKey")) {
            target = &values.aes.strKey;
            seen = &haveKey;
        } else if (NameIs(c, "AESIV")) {
            target = &values.aes.strIV;
            seen = &haveIV;
        } else if (NameIs(c, "DBSecret")) {
            target = &values.strDBSecret;
            seen = &haveSecret;
        } else {
            return false;
        }
        // The seen flag, not the text, detects a repeat, since a first element may rightly have
        // been empty.
        if (*seen || !ReadText(c, *target))
            return false;
        *seen = true;
    }
    if (!haveKey || !haveIV || !haveSecret)
        return false;
    // ReadText does not trim, so a space or line break beside the digits fails here as not hex.
    if (!ValidKey(values.aes.strKey) || !ValidIV(values.aes.strIV) || !ValidSecret(values.strDBSecret))
        return false;
    out = std::move(values);
    return true;
}

// An empty result can only mean a refused value, because even a template with three empty values
// yields the markup.
std::string FormatDESetup(const DESetupValues &values)
{
    // Hex only, so nothing needs escaping.
    if (!ValidKey(values.aes.strKey) || !ValidIV(values.aes.strIV) || !ValidSecret(values.strDBSecret))
        return std::string();
    std::string text;
    // The markup takes 134 bytes and key and IV at most 96, together 230, so 256 plus the secret
    // is enough. Growing the string instead would leave copies of the secret in freed memory.
    text.reserve(256 + values.strDBSecret.size());
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DESetup Version=\"1\">\n  <AESKey>";
    text += values.aes.strKey;
    text += "</AESKey>\n  <AESIV>";
    text += values.aes.strIV;
    text += "</AESIV>\n  <DBSecret>";
    text += values.strDBSecret;
    text += "</DBSecret>\n</DESetup>\n";
    return text;
}

} // namespace ViewBroker
