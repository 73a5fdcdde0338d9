// Feeds arbitrary bytes to the "Setup.xml" reader; whatever it accepts must
// be written back and read again to the same items.
#include "viewbroker/SetupXmlFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ViewBroker::SetupXmlDocument document;
    QString error;
    if (!ViewBroker::ParseSetupXml(reinterpret_cast<const char *>(data), size, document, error))
        return 0;
    const QByteArray text = ViewBroker::FormatSetupXml(document);
    ViewBroker::SetupXmlDocument again;
    if (text.isEmpty() || !ViewBroker::ParseSetupXml(text.constData(), static_cast<size_t>(text.size()), again, error) ||
        again.bHasVersion != document.bHasVersion || again.strVersion != document.strVersion ||
        again.items != document.items)
        __builtin_trap();
    return 0;
}
