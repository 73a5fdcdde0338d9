/*
 * Holds 18 numbered limits and a client name, which start from built-in defaults and change
 * through SetParam, where -1 leaves a limit alone. Each limit is a separate atomic, so a reader
 * running alongside SetParam may see some limits new and others old; the name has its own mutex.
 */
#include "LogicalSettings.h"

#include "widgetry/TextConvert.h"

namespace talvix {

namespace {
// Index is the limit number minus one: the first entry, 64, is limit 1, and the 51 is limit 16.
const int kDefaults[CLogicalSettings::LIMIT_COUNT] = {
    64, 256, 256, 1024, 256, 2048, 256, 1024, 256, 1024, 256, 16, 16, 1024, 256, 51, 1024, 256,
};
} // namespace

CLogicalSettings::CLogicalSettings() : m_clientName("talvix")
{
    for (int i = 0; i < LIMIT_COUNT; ++i)
        m_limits[i].store(kDefaults[i]);
    m_clientName = Widgetry::ConvertFromUnicode(GetProductName());
}

void CLogicalSettings::SetLimit(int number, int value)
{
    // The number is not checked here; SetParam passes only 1 to 16.
    if (value != -1)
        m_limits[number - 1].store(value);
}

void CLogicalSettings::SetParam(int maxGroups, int maxCameras, int maxGroupCameras, int value4,
                                int value5, int value6, const char *clientName)
{
    SetLimit(1, maxGroups);
    for (int number : {2, 4, 10})
        SetLimit(number, maxCameras);
    for (int number : {3, 5, 11})
        SetLimit(number, maxGroupCameras);
    SetLimit(12, value4);
    SetLimit(13, value5);
    SetLimit(16, value6);
    if (clientName != nullptr && clientName[0] != '\0') {
        std::lock_guard<std::mutex> lock(m_nameMutex);
        m_clientName = clientName;
    }
}

int CLogicalSettings::GetLimit(int number) const
{
    if (number < 1 || number > LIMIT_COUNT)
        return 0;
    return m_limits[number - 1].load();
}

std::string CLogicalSettings::GetClientName() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_clientName;
}

} // namespace talvix
