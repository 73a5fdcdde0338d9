// Drives the XML document through parsing, navigation, reading and the
// splice builder; after every step the text and the element table must
// still agree.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sgw_xml_doc.h"
#include "sgw_xml_doc_check.h"

namespace {

// The abort is what makes the fuzzer keep the input as a crash; the step name and the checker's
// reason go to stderr first.
void Check(const SgwXmlDoc &doc, const char *step)
{
    std::string why;
    if (!CheckXmlDocConsistency(doc, &why)) {
        std::fprintf(stderr, "inconsistent after %s: %s\n", step, why.c_str());
        std::abort();
    }
}

} // namespace

// One document lives through the whole input, so each operation meets the state the earlier ones
// left behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    SgwXmlDoc doc;
    std::string text = in.ConsumeRandomLengthString(2048);
    doc.SetText(text.c_str());
    Check(doc, "SetText");

    // Once the bytes run out the provider yields only zeros and empty strings, so the loop stops
    // there instead of repeating operation 0.
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const int op = in.ConsumeIntegralInRange<int>(0, 13);
        std::string a = in.ConsumeRandomLengthString(24);
        switch (op) {
        // An empty name goes in as nullptr, so both the named and the unnamed search are reached.
        case 0: doc.FindSibling(a.empty() ? nullptr : a.c_str(), in.ConsumeBool()); break;
        case 1: doc.FindChild(a.empty() ? nullptr : a.c_str(), in.ConsumeBool()); break;
        case 2: doc.EnterElement(); break;
        case 3: doc.LeaveElement(); break;
        case 4: (void)doc.ElementData(); (void)doc.ChildData(); break;
        case 5: (void)doc.ElementAttribute(a.c_str()); (void)doc.ChildAttribute(a.c_str()); break;
        case 6: (void)doc.ElementContent(); (void)doc.ElementName(); break;
        case 7: doc.AppendElement(a.c_str(), in.ConsumeRandomLengthString(24).c_str()); break;
        case 8: doc.AppendElement(a.c_str(), in.ConsumeIntegral<int32_t>()); break;
        case 9: doc.SetAttribute(a.c_str(), in.ConsumeRandomLengthString(24).c_str()); break;
        case 10: doc.AppendFragment(in.ConsumeRandomLengthString(256).c_str()); break;
        case 11: {
            // Whatever was built parses again consistently.
            std::string built = doc.Text();
            // The text goes through a copy, so SetText never reads from the buffer it is
            // replacing.
            doc.SetText(built.c_str());
            break;
        }
        case 12: doc.SetText(in.ConsumeRandomLengthString(512).c_str()); break;
        default: {
            std::string escaped = SgwXmlDoc::Escape(a, in.ConsumeBool());
            // Pointer and size are passed together, so a zero byte inside the string does not cut
            // the round trip short.
            std::string back = SgwXmlDoc::Unescape(escaped.data(), escaped.size());
            if (back != a) {
                std::fprintf(stderr, "escape round trip failed\n");
                std::abort();
            }
            break;
        }
        }
        Check(doc, "an operation");
    }
    return 0;
}
