/*
 * Brings the kept channels of one device in line with what the network lists for it now.
 * SyncChannels matches the two lists by channel number and sorts the differences into deleted,
 * changed and inserted. It writes them to the store in one call, then updates the channel objects
 * and maps, and tells the observers last, when both locks are released. A store failure ends the
 * run before memory is touched.
 */
#include <algorithm>
#include <cstdio>

#include "DeviceManager.h"
#include "DeviceManagerInternal.h"
#include "devicesim/DeviceNetwork.h"

#define kSource "platform/deviceplugin/DeviceManagerChannelSync"

namespace DevicePlugin {

using details::kLogger;
using details::Log;
using details::NewChannelRow;

namespace {

// A channel without a name gets one from its number, padded to two digits: 7 gives "Camera 07",
// 123 gives "Camera 123".
std::string ChannelNameOf(const DeviceSim::Channel &channel)
{
    if (!channel.name.empty())
        return channel.name.substr(0, kMaxNameBytes);
    char name[32];
    std::snprintf(name, sizeof name, "Camera %02d", channel.number);
    return name;
}

} // namespace

namespace details {

// Each call draws a new GUID, so call it once per new channel and use that one row for both the
// store and the channel object.
ChannelRow NewChannelRow(const DeviceSim::Channel &channel, const std::string &deviceGUID)
{
    ChannelRow row;
    row.guid = NewGUID();
    row.deviceGUID = deviceGUID;
    row.number = channel.number;
    row.name = ChannelNameOf(channel);
    row.enabled = channel.enabled;
    return row;
}

} // namespace details

void CDeviceManager::SyncChannels(const DevicePtr &device)
{
    const ChannelDeviceInfo &info = device->Info();
    DeviceSim::Device network;
    // A serial the network does not know leaves the channels alone; going on with an empty list
    // would delete them all.
    if (!DeviceSim::CDeviceNetwork::Instance().FindBySerial(info.serial, &network))
        return;

    struct Change
    {
        ChannelPtr channel;
        ChannelRow row;
        bool enabledChanged;
        bool nameChanged;
    };
    // These lists outlive the locked block so that observers can be called after it; the pointers
    // keep deleted channels alive until then.
    std::vector<ChannelPtr> deleted;
    std::vector<Change> changed;
    std::vector<ChannelPtr> inserted;
    {
        // Held from reading the kept list until memory is updated, so no other change of the kept
        // devices comes between. m_mutex is free during the store write.
        std::lock_guard<std::mutex> change(m_changeMutex);
        std::vector<ChannelPtr> kept;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_devices.find(info.deviceGUID);
            // The object is compared as well as the GUID, because the device may have been removed
            // since the caller picked it.
            if (it == m_devices.end() || it->second.device != device)
                return;
            kept = it->second.channels;
        }
        std::vector<ChannelRow> insertRows;
        std::vector<ChannelRow> updateRows;
        std::vector<std::string> deleteGUIDs;
        for (const ChannelPtr &channel : kept) {
            // With 1, 2, 3 kept and 2, 3, 4 on the network, 1 is deleted, 4 is inserted, and 2 and
            // 3 are compared. A renamed channel keeps its GUID.
            auto found = std::find_if(network.channels.begin(), network.channels.end(),
                                      [&](const DeviceSim::Channel &c) { return c.number == channel->GetNumber(); });
            if (found == network.channels.end()) {
                deleted.push_back(channel);
                deleteGUIDs.push_back(channel->GetChannelGUID());
                continue;
            }
            Change c;
            c.channel = channel;
            c.row.guid = channel->GetChannelGUID();
            c.row.deviceGUID = info.deviceGUID;
            c.row.number = channel->GetNumber();
            c.row.name = ChannelNameOf(*found);
            c.row.enabled = found->enabled;
            c.enabledChanged = c.row.enabled != channel->IsEnabled();
            c.nameChanged = c.row.name != channel->GetChannelName();
            if (c.enabledChanged || c.nameChanged) {
                updateRows.push_back(c.row);
                changed.push_back(c);
            }
        }
        const int loginID = device->GetLoginID();
        for (const DeviceSim::Channel &c : network.channels) {
            if (c.number < 1 || c.number > kMaxChannelNumber ||
                std::any_of(kept.begin(), kept.end(),
                            [&](const ChannelPtr &k) { return k->GetNumber() == c.number; }))
                continue;
            const ChannelRow row = NewChannelRow(c, info.deviceGUID);
            insertRows.push_back(row);
            auto channel =
                std::make_shared<CChannel>(row.guid, row.number, row.name, row.enabled, info, device->Link());
            // A new channel joins the login the device holds now; a negative loginID starts it
            // offline.
            channel->SetOnline(loginID >= 0, loginID);
            inserted.push_back(channel);
        }
        if (deleted.empty() && changed.empty() && inserted.empty())
            return;
        std::string why;
        if (!m_store.ApplyChannelChanges(insertRows, updateRows, deleteGUIDs, &why)) {
            // Memory stays as the file is; the next check tries again.
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failed to store the channel changes of device [%s]: %s.",
                                              device->GetDeviceName().c_str(), why.c_str()),
                         ZEZOZ_LOCATION(kSource, "void DevicePlugin::CDeviceManager::SyncChannels(const "
                                                 "DevicePtr &)"));
            return;
        }
        for (const Change &c : changed) {
            c.channel->SetEnabled(c.row.enabled);
            c.channel->SetName(c.row.name);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // The entry exists: it was found above, and m_changeMutex has been held since.
        DeviceEntry &entry = m_devices[info.deviceGUID];
        for (const ChannelPtr &channel : deleted) {
            entry.channels.erase(std::remove(entry.channels.begin(), entry.channels.end(), channel),
                                 entry.channels.end());
            m_channels.erase(channel->GetChannelGUID());
        }
        for (const ChannelPtr &channel : inserted) {
            entry.channels.push_back(channel);
            m_channels[channel->GetChannelGUID()] = channel;
        }
        // New channels were appended, so 1, 4 plus a new 2 stands as 1, 4, 2 until sorted.
        std::sort(entry.channels.begin(), entry.channels.end(),
                  [](const ChannelPtr &a, const ChannelPtr &b) { return a->GetNumber() < b->GetNumber(); });
    }

    typedef talvix::IAbstractChannelObserver::Param ChannelParam;
    for (const ChannelPtr &channel : deleted)
        NotifyChannel(channel, ChannelParam(channel->GetChannelGUID(), 1000));
    for (const Change &c : changed) {
        // One channel can send both events: 0 for enabled or 1 for disabled, then 6 with the new
        // name.
        if (c.enabledChanged)
            NotifyChannel(c.channel, ChannelParam(c.row.guid, c.row.enabled ? 0 : 1));
        if (c.nameChanged)
            NotifyChannel(c.channel, ChannelParam(c.row.guid, 6, c.row.name));
    }
    if (!inserted.empty()) {
        // One burst, so the program writes the new cameras in one transaction.
        typedef talvix::IAbstractDeviceObserver::Param DeviceParam;
        // Events 14 and 16 bracket the burst: two new channels give 14, 15, 15, 16.
        NotifyDevice(device, DeviceParam(14));
        for (const ChannelPtr &channel : inserted)
            NotifyDevice(device, DeviceParam(15, std::string(), channel->GetChannelGUID()));
        NotifyDevice(device, DeviceParam(16));
    }
}

} // namespace DevicePlugin
