#pragma once
// Reading XML that comes from outside (the upgrade server's messages, the
// server's configuration file): libxml2's memory parser without network
// access, entity substitution or DTD loading, with a size cap, and with its
// diagnostics kept off stderr. A document with a document type declaration
// is refused like an unreadable one.
#include <cstddef>
#include <memory>
#include <string>

#include <libxml/tree.h>

namespace fwagent {

struct XmlDocFree
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// Why a text was refused: the parser's line and message (line 0 and
// "unknown error" when the parser recorded none).
struct XmlParseError
{
    int line = 0;
    std::string message;
};

// The message text cap: a setting, 4 MiB unless changed.
constexpr size_t kDefaultMaxXmlTextSize = 4 * 1024 * 1024;
void SetMaxXmlTextSize(size_t size);
size_t GetMaxXmlTextSize();

// Parses the text up to its first zero byte (or size bytes). Null, with
// error filled, for a text longer than maxSize, a text that is not
// well-formed XML, or one with a document type declaration.
XmlDocPtr ParseXmlText(const char *data, size_t size, size_t maxSize, XmlParseError &error);

} // namespace fwagent
