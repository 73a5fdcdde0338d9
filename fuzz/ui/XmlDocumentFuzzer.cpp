// Drives the XML document through parsing, navigation, reading and editing;
// after every step each record's offsets must lie inside the text, in order,
// on their tag characters, and the links and positions must agree.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "XmlDocument.h"
#include "XmlDocumentCheck.h"

namespace {

// The operation number is the case label in the switch below; -1 stands for the first SetText,
// before any step.
void Check(const CXmlDocument &doc, int op)
{
    std::string why;
    if (!CheckXmlDocument(doc, &why)) {
        std::fprintf(stderr, "inconsistent after operation %d: %s\n", op, why.c_str());
        std::abort();
    }
}

// Check judges the document's structure; this one judges a single result, such as a text read
// back.
void Expect(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// The pointer points into the given string, so it is good only while that string lives unchanged;
// here that is the current step.
const char *NameOrNull(const std::string &name)
{
    return name.empty() ? nullptr : name.c_str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    CXmlDocument doc;
    doc.SetText(in.ConsumeRandomLengthString(2048).c_str());
    Check(doc, -1);

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const int op = in.ConsumeIntegralInRange<int>(0, 22);
        const std::string a = in.ConsumeRandomLengthString(24);
        // The range reaches past both ends on purpose: with 3 records it gives -1 to 4, so the
        // calls taking an index also meet ones that name no record.
        const int index = in.ConsumeIntegralInRange<int>(-1, doc.GetRecordCount() + 1);
        const bool flag = in.ConsumeBool();
        switch (op) {
        case 0: doc.FindSibling(NameOrNull(a), flag); break;
        case 1: doc.FindChild(NameOrNull(a), flag); break;
        case 2: doc.EnterElement(); break;
        case 3: doc.LeaveElement(); break;
        case 4:
            (void)doc.ElementName();
            (void)doc.AttributeNameAt(in.ConsumeIntegralInRange<int>(-1, 8));
            (void)doc.Attribute(index, NameOrNull(a));
            (void)doc.ElementText(index);
            (void)doc.ElementMarkup(index);
            break;
        case 5: {
            // Only an accepted text is compared. The setter receives a C string, so the expected
            // value is cut at the first zero byte too: "x", zero, "y" must read back as "x".
            if (doc.SetElementText(index, a.c_str(), flag))
                Expect(doc.ElementText(index) == std::string(a.c_str()), "element text does not read back");
            break;
        }
        case 6: doc.AppendElement(a.c_str(), in.ConsumeRandomLengthString(24).c_str()); break;
        case 7: doc.AppendElementBefore(a.c_str(), in.ConsumeRandomLengthString(24).c_str()); break;
        case 8: doc.AppendChildElement(a.c_str(), in.ConsumeRandomLengthString(24).c_str()); break;
        case 9: doc.InsertMarkup(in.ConsumeRandomLengthString(256).c_str(), flag, in.ConsumeBool()); break;
        case 10: doc.SetAttribute(index, a.c_str(), in.ConsumeRandomLengthString(24).c_str()); break;
        case 11: doc.SetAttribute(a.c_str(), in.ConsumeIntegral<int>()); break;
        case 12: doc.RemoveElement(); break;
        case 13: doc.RemoveChild(); break;
        case 14: doc.SavePosition(flag ? a.c_str() : nullptr); break;
        case 15: doc.RestorePosition(flag ? a.c_str() : nullptr); break;
        case 16:
            // The low two bits pick the reset: index 4 gives 0, index 5 gives 1, while 2 and -1
            // (whose low bits are 3) both reset the child position.
            switch (index & 3) {
            case 0: doc.ResetPosition(); break;
            case 1: doc.ResetMainPosition(); break;
            default: doc.ResetChildPosition(); break;
            }
            break;
        case 17: {
            // A copy over a document with saves of its own.
            CXmlDocument other;
            other.SetText(in.ConsumeRandomLengthString(256).c_str());
            other.FindChild(nullptr);
            other.EnterElement();
            other.SavePosition(a.c_str());
            other.SavePosition("p");
            // With the flag set, the working document and the new one trade places, so the
            // assignment below copies the old content over a document that holds saves. Without
            // it, the new document is copied over the working one.
            if (flag)
                std::swap(doc, other);
            doc = other;
            // The source of the copy is checked here; the target gets its turn in the check after
            // the switch.
            Check(other, op);
            break;
        }
        case 18: {
            // Copied out first, so that SetText does not read from the text it replaces.
            const std::string text = doc.GetText();
            doc.SetText(text.c_str());
            break;
        }
        case 19: doc.SetText(in.ConsumeRandomLengthString(512).c_str()); break;
        case 20: {
            const std::string escaped = flag ? CXmlDocument::EscapeAttribute(a) : CXmlDocument::EscapeText(a);
            // One Unescape has to reverse both escapes, whichever the flag chose. The call after
            // it feeds in raw text, where no particular result is expected.
            Expect(CXmlDocument::Unescape(escaped) == a, "escape does not unescape back");
            (void)CXmlDocument::Unescape(a);
            break;
        }
        case 21: BuildConfigCmdRequest(doc, a.c_str()); break;
        default: {
            // The limit belongs to the class and not to one document, so the previous value is put
            // back below; otherwise later steps and later inputs in the same process would run
            // under it. It may also be smaller than the text already held, which can come from an
            // input string of up to 2048 bytes.
            const size_t previous = CXmlDocument::SetTextLimit(in.ConsumeIntegralInRange<size_t>(0, 512));
            doc.AppendChildElement(a.c_str(), in.ConsumeRandomLengthString(64).c_str());
            doc.SetAttribute(a.c_str(), in.ConsumeRandomLengthString(64).c_str());
            CXmlDocument::SetTextLimit(previous);
            break;
        }
        }
        Check(doc, op);
    }
    return 0;
}
