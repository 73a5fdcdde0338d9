#include "XmlInput.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "xmlguard/XmlGuard.h"

namespace fwagent {

namespace {

std::atomic<size_t> g_maxTextSize{kDefaultMaxXmlTextSize};

struct CtxtFree
{
    void operator()(xmlParserCtxt *ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// Called at "<!DOCTYPE": stops the parse before any declaration is read, so
// no entity is declared, expanded or fetched. It sets the parse's own flag
// (the context's user pointer), not a thread-local one: the host loads this
// module with dlopen, and ThreadSanitizer now and then mistakes such a
// module's thread-local block for a huge range and ends the process.
void RefuseDoctype(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
{
    const auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    *static_cast<bool *>(ctxt->_private) = true;
    xmlStopParser(ctxt);
}

void FillError(const xmlError *last, XmlParseError &error)
{
    if (last == nullptr || last->code == XML_ERR_OK || last->message == nullptr) {
        error.line = 0;
        error.message = "unknown error";
        return;
    }
    error.line = last->line;
    error.message = last->message;
    while (!error.message.empty() && (error.message.back() == '\n' || error.message.back() == '\r'))
        error.message.pop_back();
}

} // namespace

void SetMaxXmlTextSize(size_t size)
{
    g_maxTextSize.store(size);
}

size_t GetMaxXmlTextSize()
{
    return g_maxTextSize.load();
}

XmlDocPtr ParseXmlText(const char *data, size_t size, size_t maxSize, XmlParseError &error)
{
    error = XmlParseError();
    const size_t length = data != nullptr ? strnlen(data, size) : 0;
    if (length == 0) {
        error.message = "the text is empty";
        return nullptr;
    }
    if (length > maxSize || length > static_cast<size_t>(INT_MAX)) {
        error.message = "the text is longer than " + std::to_string(maxSize) + " bytes";
        return nullptr;
    }
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });

    XmlGuard::Diagnostics diagnostics;
    XmlGuard::QuietScope quiet(diagnostics);
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt || ctxt->sax == nullptr) {
        error.message = "out of memory";
        return nullptr;
    }
    bool doctype = false;
    ctxt->_private = &doctype;
    ctxt->sax->internalSubset = &RefuseDoctype;
    // No XML_PARSE_NOENT (no substitution), no XML_PARSE_DTDLOAD, no network.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    XmlDocPtr doc(xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(length), nullptr, nullptr, options));
    if (doctype || (doc && (doc->intSubset != nullptr || doc->extSubset != nullptr))) {
        error.line = ctxt->input != nullptr ? ctxt->input->line : 0;
        error.message = "a document type declaration is not accepted";
        return nullptr;
    }
    if (!doc || !ctxt->wellFormed) {
        FillError(xmlCtxtGetLastError(ctxt.get()), error);
        return nullptr;
    }
    return doc;
}

} // namespace fwagent
