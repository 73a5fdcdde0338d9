#pragma once
// Reading XML from outside with libxml2. libxml2 prints some diagnostics
// (its encoding layer's among them) through its global handlers even when a
// parse asks for none, and those lines quote the bytes around the fault,
// which may be part of a secret. Every parse goes through ReadMemory, which
// records what libxml2 reports and prints nothing.
#include <cstddef>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace XmlGuard {

// What libxml2 reported during a parse: codes and lines only, never its
// texts (they quote the input).
struct Diagnostics {
    int count = 0;
    int firstCode = 0; // an xmlParserErrors value
    int firstLine = 0;
    bool refusedDtd = false; // the text was well formed but carried a DTD
};

// While it lives, libxml2's diagnostics on this thread are counted in 'out'
// instead of printed; the thread's own handlers come back afterwards.
class QuietScope {
public:
    explicit QuietScope(Diagnostics &out);
    ~QuietScope();
    QuietScope(const QuietScope &) = delete;
    QuietScope &operator=(const QuietScope &) = delete;

private:
    xmlStructuredErrorFunc m_oldStructured;
    void *m_oldStructuredContext;
    xmlGenericErrorFunc m_oldGeneric;
    void *m_oldGenericContext;
};

// xmlReadMemory inside a QuietScope. XML_PARSE_NONET, XML_PARSE_NOERROR and
// XML_PARSE_NOWARNING are always added; options that substitute entities or
// load DTDs or other documents are taken out. Null when the text does not
// parse, or when it carries a document type declaration: none of our files
// has one, and a DTD is how entity tricks arrive. The caller frees the document with xmlFreeDoc.
xmlDoc *ReadMemory(const char *data, size_t size, const char *url, int options,
                   Diagnostics *diagnostics = nullptr);

} // namespace XmlGuard
