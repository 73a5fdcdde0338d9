// Feeds arbitrary bytes to the toolkit's generic XML store; whatever it
// accepts must be written out and read back to the same tree.
#include "widgetry/GenericDS.h"

#include <cstddef>
#include <cstdint>

namespace {

bool Same(const Widgetry::CGenericNode &a, const Widgetry::CGenericNode &b)
{
    if (a.strName != b.strName || a.attributes != b.attributes || a.strText != b.strText ||
        a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!Same(a.children[i], b.children[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Widgetry::CGenericDS ds;
    if (!ds.LoadXMLFromMemory(reinterpret_cast<const char *>(data), size))
        return 0;
    const QByteArray text = ds.ToXML();
    if (text.isEmpty())
        __builtin_trap();
    if (static_cast<size_t>(text.size()) > Widgetry::CGenericDS::kMaxBytes)
        return 0;
    Widgetry::CGenericDS again;
    if (!again.LoadXMLFromMemory(text.constData(), static_cast<size_t>(text.size())) ||
        !Same(*ds.GetRoot(), *again.GetRoot()))
        __builtin_trap();
    return 0;
}
