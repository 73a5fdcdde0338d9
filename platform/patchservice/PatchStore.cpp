/*
 * Two kinds of data sit behind one mutex here: scripted outcomes, which the Script methods queue
 * and the matching Take methods use up in order, and records of traffic, which the getters hand
 * out as copies. A Take method answers false and leaves its output alone when nothing is queued,
 * so a caller can tell that case from a scripted status. Stored user names and passwords are
 * overwritten before their entry is replaced or dropped.
 */
#include "PatchStore.h"

#include <algorithm>

#include <openssl/crypto.h>

namespace patchservice {

namespace {
// OPENSSL_cleanse is used because a compiler may drop a plain memset of memory that is about to be
// freed.
void Wipe(std::string &text)
{
    if (!text.empty())
        OPENSSL_cleanse(&text[0], text.size());
}
} // namespace

void CPatchStore::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyAnswers.clear();
    m_reportErrors.clear();
    // Has to come before the clear below, which frees the strings without overwriting them.
    for (auto &d : m_devices) {
        Wipe(d.UserName);
        Wipe(d.Password);
    }
    m_devices.clear();
    m_deleted.clear();
    m_requests.clear();
    m_refusals.clear();
    m_keyExchanges.clear();
    m_deviceReports.clear();
    m_dropsAfterReport = 0;
    // An atomic, because its setter and getter do not take the mutex. The connection count is not
    // reset.
    m_maxMessageSize.store(PatchServiceTest::kDefaultMaxMessageSize);
}

void CPatchStore::ScriptKeyAnswer(const fwagent::ResponseStatus &status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyAnswers.push_back(status);
}

bool CPatchStore::TakeKeyAnswer(fwagent::ResponseStatus &status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_keyAnswers.empty())
        return false;
    status = m_keyAnswers.front();
    m_keyAnswers.pop_front();
    return true;
}

void CPatchStore::ScriptReportError(fwagent::CommandType command, const fwagent::ResponseStatus &status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reportErrors[command].push_back(status);
}

bool CPatchStore::TakeReportError(fwagent::CommandType command, fwagent::ResponseStatus &status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_reportErrors.find(command);
    // Looking up with find adds no entry for a command never scripted; a queue that has been used
    // up stays in the map, hence the second test.
    if (it == m_reportErrors.end() || it->second.empty())
        return false;
    status = it->second.front();
    it->second.pop_front();
    return true;
}

std::vector<PatchServiceTest::Device>::iterator CPatchStore::FindDevice(const std::string &guid)
{
    return std::find_if(m_devices.begin(), m_devices.end(),
                        [&](const PatchServiceTest::Device &d) { return d.Guid == guid; });
}

void CPatchStore::KeepDevice(const PatchServiceTest::Device &device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = FindDevice(device.Guid);
    if (it != m_devices.end()) {
        // Wiped before the assignment, which may move to a new buffer and free the old one with
        // its characters still in it.
        Wipe(it->UserName);
        Wipe(it->Password);
        *it = device;
    } else {
        m_devices.push_back(device);
    }
}

void CPatchStore::DeleteDevice(const std::string &guid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Noted even when no device has this GUID, so the list shows what was asked for, repeats
    // included, not what was removed.
    m_deleted.push_back(guid);
    auto it = FindDevice(guid);
    if (it != m_devices.end()) {
        Wipe(it->UserName);
        Wipe(it->Password);
        m_devices.erase(it);
    }
}

void CPatchStore::KeepUpdateRequest(const fwagent::DevUpdateReq &request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
}

void CPatchStore::AddRefusal(PatchServiceTest::Refusal refusal)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusals.push_back(refusal);
}

void CPatchStore::KeepKeyExchange(const PatchServiceTest::KeyExchange &exchange)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyExchanges.push_back(exchange);
}

void CPatchStore::KeepDeviceReport(const PatchServiceTest::DeviceReport &report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceReports.push_back(report);
}

void CPatchStore::ScriptDropAfterReport()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_dropsAfterReport;
}

bool CPatchStore::TakeDropAfterReport()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Two scripted drops make the next two calls answer true and the third false.
    if (m_dropsAfterReport == 0)
        return false;
    --m_dropsAfterReport;
    return true;
}

std::vector<PatchServiceTest::DeviceReport> CPatchStore::DeviceReports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceReports;
}

std::vector<PatchServiceTest::KeyExchange> CPatchStore::KeyExchanges() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keyExchanges;
}

std::vector<PatchServiceTest::Device> CPatchStore::Devices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices;
}

std::vector<std::string> CPatchStore::DeletedGuids() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted;
}

std::vector<fwagent::DevUpdateReq> CPatchStore::UpdateRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<PatchServiceTest::Refusal> CPatchStore::Refusals() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refusals;
}

} // namespace patchservice
