#include "xmlguard/XmlGuard.h"

#include <climits>
#include <mutex>

#include <libxml/globals.h>
#include <libxml/parser.h>

namespace XmlGuard {

namespace {

void Record(void *context, xmlErrorPtr error)
{
    auto *out = static_cast<Diagnostics *>(context);
    if (!out)
        return;
    if (out->count++ == 0 && error) {
        out->firstCode = error->code;
        out->firstLine = error->line;
    }
}

// Messages that bypass the structured path; libxml2 may send one message in
// several pieces, so this counts pieces.
void RecordGeneric(void *context, const char *, ...)
{
    if (auto *out = static_cast<Diagnostics *>(context))
        ++out->count;
}

constexpr int kRefused = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR |
                         XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE | XML_PARSE_HUGE;
constexpr int kAlways = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

} // namespace

QuietScope::QuietScope(Diagnostics &out)
    // libxml2 keeps these per thread, so other threads' parses are untouched.
    : m_oldStructured(xmlStructuredError), m_oldStructuredContext(xmlStructuredErrorContext),
      m_oldGeneric(xmlGenericError), m_oldGenericContext(xmlGenericErrorContext)
{
    xmlSetStructuredErrorFunc(&out, Record);
    xmlSetGenericErrorFunc(&out, RecordGeneric);
}

QuietScope::~QuietScope()
{
    xmlSetGenericErrorFunc(m_oldGenericContext, m_oldGeneric);
    xmlSetStructuredErrorFunc(m_oldStructuredContext, m_oldStructured);
    // The thread's last error holds the quoted bytes too.
    xmlResetLastError();
}

xmlDoc *ReadMemory(const char *data, size_t size, const char *url, int options,
                   Diagnostics *diagnostics)
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });

    Diagnostics local;
    Diagnostics &out = diagnostics ? *diagnostics : local;
    out = Diagnostics();
    if (!data || size > static_cast<size_t>(INT_MAX))
        return nullptr;
    QuietScope quiet(out);
    xmlDoc *doc = xmlReadMemory(data, static_cast<int>(size), url, nullptr, (options & ~kRefused) | kAlways);
    if (doc && (doc->intSubset || doc->extSubset)) {
        xmlFreeDoc(doc);
        out.refusedDtd = true;
        return nullptr;
    }
    return doc;
}

} // namespace XmlGuard
