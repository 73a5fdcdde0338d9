#pragma once
// What the server keeps and what tests script, shared by the server thread
// and the test hooks. Every operation locks; none calls out.
#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Message.h"
#include "PatchServiceTest.h"

namespace patchservice {

class CPatchStore
{
public:
    void Reset();

    // Scripted answers, taken once each.
    void ScriptKeyAnswer(const fwagent::ResponseStatus &status);
    bool TakeKeyAnswer(fwagent::ResponseStatus &status);
    void ScriptReportError(fwagent::CommandType command, const fwagent::ResponseStatus &status);
    bool TakeReportError(fwagent::CommandType command, fwagent::ResponseStatus &status);

    // A device with the GUID of one kept already replaces it in place.
    void KeepDevice(const PatchServiceTest::Device &device);
    void DeleteDevice(const std::string &guid);
    void KeepUpdateRequest(const fwagent::DevUpdateReq &request);
    void AddRefusal(PatchServiceTest::Refusal refusal);
    void KeepKeyExchange(const PatchServiceTest::KeyExchange &exchange);
    void KeepDeviceReport(const PatchServiceTest::DeviceReport &report);
    void ScriptDropAfterReport();
    bool TakeDropAfterReport();

    std::vector<PatchServiceTest::Device> Devices() const;
    std::vector<std::string> DeletedGuids() const;
    std::vector<fwagent::DevUpdateReq> UpdateRequests() const;
    std::vector<PatchServiceTest::Refusal> Refusals() const;
    std::vector<PatchServiceTest::KeyExchange> KeyExchanges() const;
    std::vector<PatchServiceTest::DeviceReport> DeviceReports() const;

    void SetMaxMessageSize(size_t size) { m_maxMessageSize.store(size); }
    size_t MaxMessageSize() const { return m_maxMessageSize.load(); }
    std::atomic<int> &Connections() { return m_connections; }

private:
    // The kept device of guid; the mutex is held.
    std::vector<PatchServiceTest::Device>::iterator FindDevice(const std::string &guid);

    mutable std::mutex m_mutex;
    std::deque<fwagent::ResponseStatus> m_keyAnswers;
    std::map<fwagent::CommandType, std::deque<fwagent::ResponseStatus>> m_reportErrors;
    std::vector<PatchServiceTest::Device> m_devices;
    std::vector<std::string> m_deleted;
    std::vector<fwagent::DevUpdateReq> m_requests;
    std::vector<PatchServiceTest::Refusal> m_refusals;
    std::vector<PatchServiceTest::KeyExchange> m_keyExchanges;
    std::vector<PatchServiceTest::DeviceReport> m_deviceReports;
    int m_dropsAfterReport = 0;
    std::atomic<size_t> m_maxMessageSize{PatchServiceTest::kDefaultMaxMessageSize};
    std::atomic<int> m_connections{0};
};

} // namespace patchservice
