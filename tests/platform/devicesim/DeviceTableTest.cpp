/*
 * Checks the text form of the device table, of the per-user device state and of the cloud
 * sections, along with the rules for tables built in memory. Good input is parsed, compared field
 * by field, written out and parsed again, and the two results must be equal. Bad input has to be
 * refused, with the output emptied, and where the message is examined it must name the right place
 * without repeating a password. Many cases are made by editing or extending one minimal table, so
 * the line numbers they expect depend on its exact layout.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GeneratedTable.h"
#include "devicesim/DeviceTable.h"

using namespace DeviceSim;

namespace {

// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Leaves out the cloud and the count of dropped devices. The size is passed along with the data,
// so a zero byte inside the text reaches the parser instead of ending it.
bool Parse(const std::string &text, std::vector<Device> &out, std::string *error = nullptr)
{
    return ParseDeviceTable(text.data(), text.size(), out, error);
}

const char kMinimal[] = "[device]\n"
                        "serial = SIM001\n"
                        "mac = 02:00:00:00:00:01\n"
                        "address = 192.0.2.1\n"
                        "port = 8000\n"
                        "type = encoder\n"
                        "activated = yes\n"
                        "user = admin\n"
                        "password = Secret#Pass1\n";

} // namespace

// Guards what the shipped file has to offer to someone trying the program. Where the number
// matters it is fixed, as with the single recorder and the single inactive device; elsewhere a
// minimum is enough.
TEST(DeviceTableTest, ShippedDefaultHoldsEncodersARecorderAndAnInactiveDevice)
{
    const std::string text = ReadFile(DEVICESIM_SHIPPED_TABLE);
    ASSERT_FALSE(text.empty());
    std::vector<Device> devices;
    std::string error;
    ASSERT_TRUE(Parse(text, devices, &error)) << error;

    int encoders = 0, recorders = 0, inactive = 0;
    for (const Device &d : devices) {
        // Each comparison adds 0 or 1, so the sums count the devices.
        encoders += d.type == DeviceType::Encoder;
        recorders += d.type == DeviceType::Recorder;
        inactive += !d.activated;
        EXPECT_FALSE(d.channels.empty()) << d.serial;
        EXPECT_FALSE(d.alarmOutputs.empty()) << d.serial;
        if (!d.activated) {
            EXPECT_TRUE(d.password.empty()) << d.serial;
        }
    }
    EXPECT_GE(encoders, 3);
    EXPECT_EQ(recorders, 1);
    EXPECT_EQ(inactive, 1);

    // One device read field by field: the recorder.
    const Device *nvr = nullptr;
    for (const Device &d : devices)
        if (d.type == DeviceType::Recorder)
            nvr = &d;
    // The pointer refers into the vector, which stays unchanged for the rest of the test.
    ASSERT_NE(nvr, nullptr);
    EXPECT_EQ(nvr->address, "192.0.2.20");
    EXPECT_EQ(nvr->port, 8000);
    EXPECT_EQ(nvr->mac, "02:54:56:00:00:20");
    EXPECT_EQ(nvr->channels.size(), 8u);
    // Index 5 is the channel numbered 6, as the numbers start at 1. It is also one that is
    // switched off.
    EXPECT_EQ(nvr->channels[5], (Channel{6, false, "Roof"}));
    EXPECT_EQ(nvr->ipAlarmOutputs.size(), 4u);
    EXPECT_EQ(nvr->ipAlarmOutputs[2], (IpAlarmOutput{3, 1, true}));
    EXPECT_EQ(nvr->clockOffset, 300);
    EXPECT_TRUE(nvr->cloud.enabled);
    EXPECT_TRUE(nvr->cloud.manualMapping);
    EXPECT_EQ(nvr->cloud.mappingPort, 18000);
    EXPECT_EQ(nvr->cloud.domain, "mainrecorder");

    // What LAN discovery shows: start times, a device without cloud support,
    // one with DHCP on, one whose IPv6 parameters can be changed; the
    // inactive device can switch its cloud service on.
    int noCloud = 0, dhcp = 0, ipv6 = 0;
    for (const Device &d : devices) {
        EXPECT_FALSE(d.startTime.empty()) << d.serial;
        noCloud += !d.cloudSupport;
        dhcp += d.dhcp;
        // Only active devices count here, so at least one of them has to have changeable IPv6
        // settings.
        ipv6 += d.ipv6 == Ipv6Ability::Changeable && d.activated;
        if (!d.activated) {
            EXPECT_TRUE(d.cloudSupport) << d.serial;
        }
    }
    EXPECT_GE(noCloud, 1);
    EXPECT_GE(dhcp, 1);
    EXPECT_GE(ipv6, 1);
}

// Gives the first device a value for nearly every setting, mostly different from the default, and
// the second one little beyond the required ones, so that its remaining fields show the defaults.
TEST(DeviceTableTest, ReadsEverySettingAndWritesItBack)
{
    // Also mixes line endings, both comment signs and a blank line. A mapping port of 0 is
    // accepted, unlike a device port of 0, and switches are spelled in several ways: yes, on, true
    // and 1.
    const std::string text = std::string("# comment\r\n; other comment\n\n") + kMinimal +
                             "name = Gate, North\n"
                             "model = M-1\n"
                             "firmware = V1 build 1\n"
                             "mask = 255.255.255.0\n"
                             "gateway = 192.0.2.254\n"
                             "httpport = 8080\n"
                             "typecode = 31\n"
                             "voicechannels = 2\n"
                             "channel = 2 , off ,  Yard, east side \n"
                             "channel = 1, on, Porte d\xC3\xA9p\xC3\xB4t\n"
                             "alarmout = 4, on\n"
                             "ipalarmout = 255, 255, true\n"
                             "clockoffset = -86400\n"
                             "online = no\n"
                             "cloud = on\n"
                             "cloudbound = 1\n"
                             "domain = gate-01\n"
                             "mapping = manual\n"
                             "mappingport = 0\n"
                             "codemodifiable = yes\n"
                             "dhcp = yes\n"
                             "ipv6 = changeable\n"
                             "ipv6address = 2001:db8::5\n"
                             "ipv6gateway = 2001:db8::1\n"
                             "ipv6prefix = 64\n"
                             "lockinfo = no\n"
                             "passwordattempts = 5\n"
                             "lockminutes = 1440\n"
                             "starttime = 2024-05-02 08:15:30\n"
                             "picture = no\n"
                             "[device]\n"
                             "serial = SIM002\n"
                             "mac = 02:00:00:00:00:02\n"
                             "address = fe80::1\n"
                             "port = 65535\n"
                             "type = recorder\n"
                             "activated = no\n"
                             "cloudsupport = no\n"
                             "dhcpsupport = no\n"
                             "ipv6 = fixed\n";
    std::vector<Device> devices;
    std::string error;
    ASSERT_TRUE(Parse(text, devices, &error)) << error;
    ASSERT_EQ(devices.size(), 2u);

    const Device &d = devices[0];
    EXPECT_EQ(d.name, "Gate, North");
    EXPECT_EQ(d.password, "Secret#Pass1");
    EXPECT_EQ(d.httpPort, 8080);
    EXPECT_EQ(d.typeCode, 31);
    EXPECT_EQ(d.voiceChannels, 2);
    ASSERT_EQ(d.channels.size(), 2u);
    // Only the first two commas separate fields and the blanks around each field are dropped, so a
    // comma inside the name survives.
    EXPECT_EQ(d.channels[0], (Channel{2, false, "Yard, east side"}));
    // Channel 1 comes second because the order of the file is kept and not sorted by number. The
    // name holds UTF-8 bytes, which must come through unchanged.
    EXPECT_EQ(d.channels[1].name, "Porte d\xC3\xA9p\xC3\xB4t");
    EXPECT_EQ(d.alarmOutputs, (std::vector<AlarmOutput>{{4, true}}));
    EXPECT_EQ(d.ipAlarmOutputs, (std::vector<IpAlarmOutput>{{255, 255, true}}));
    // One day behind the host clock: 24 * 3600 = 86400 seconds.
    EXPECT_EQ(d.clockOffset, -86400);
    EXPECT_FALSE(d.online);
    EXPECT_TRUE(d.cloud.enabled && d.cloud.bound && d.cloud.manualMapping);
    EXPECT_EQ(d.cloud.domain, "gate-01");
    EXPECT_TRUE(d.cloudSupport && d.codeModifiable && d.dhcp && d.dhcpSupport);
    EXPECT_EQ(d.ipv6, Ipv6Ability::Changeable);
    EXPECT_EQ(d.ipv6Address, "2001:db8::5");
    EXPECT_EQ(d.ipv6Gateway, "2001:db8::1");
    EXPECT_EQ(d.ipv6Prefix, 64);
    EXPECT_FALSE(d.lockInfo);
    EXPECT_EQ(d.passwordAttempts, 5);
    EXPECT_EQ(d.lockMinutes, 1440);
    EXPECT_EQ(d.startTime, "2024-05-02 08:15:30");
    EXPECT_FALSE(d.picture);

    // Defaults of the second device.
    const Device &e = devices[1];
    EXPECT_EQ(e.type, DeviceType::Recorder);
    EXPECT_FALSE(e.activated);
    EXPECT_EQ(e.httpPort, 80);
    EXPECT_TRUE(e.online);
    EXPECT_FALSE(e.cloud.enabled);
    // Support for cloud and DHCP was switched off in the text; the other two were not mentioned
    // and are off by default.
    EXPECT_FALSE(e.cloudSupport || e.codeModifiable || e.dhcp || e.dhcpSupport);
    EXPECT_EQ(e.ipv6, Ipv6Ability::Fixed);
    EXPECT_TRUE(e.ipv6Address.empty() && e.ipv6Gateway.empty() && e.startTime.empty());
    EXPECT_EQ(e.ipv6Prefix, 0);
    EXPECT_TRUE(e.lockInfo && e.picture);
    EXPECT_EQ(e.passwordAttempts, 4);
    EXPECT_EQ(e.lockMinutes, 30);

    // Compares devices and not text, since comments, blank lines and spacing have no place in a
    // Device and cannot come back.
    const std::string written = FormatDeviceTable(devices);
    std::vector<Device> again;
    ASSERT_TRUE(Parse(written, again, &error)) << error;
    EXPECT_EQ(again, devices);
}

// Each case breaks one rule. A bad line is named by its own number, and a fault of the device as a
// whole, such as a missing setting, by the line of its "[device]". A clash between two devices has
// no line; its message starts with the setting that clashes.
TEST(DeviceTableTest, RefusesMalformedTablesWithoutRepeatingValues)
{
    struct Case
    {
        const char *what;
        std::string text;
        const char *errorStart; // the line the error names
    };
    const std::string base = kMinimal;
    // Changes the first match in a copy of the minimal table. The text has to occur in it,
    // otherwise replace throws. Some cases chain further replacements at positions found in the
    // unchanged base, which works because each new text is as long as the one it replaces.
    auto replace = [&base](const std::string &from, const std::string &to) {
        std::string t = base;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // The case with a zero byte passes the length 11 explicitly, as the literal would otherwise
    // end at that byte. In the MAC case the two addresses differ only in letter case and still
    // have to clash.
    const std::vector<Case> cases = {
        {"setting before a device", "port = 1\n" + base, "line 1:"},
        {"unknown section", "[camera]\n", "line 1:"},
        {"not a setting", base + "junk\n", "line 10:"},
        {"unknown key", base + "colour = red\n", "line 10:"},
        {"key twice", base + "port = 8001\n", "line 10:"},
        {"empty value", base + "name =\n", "line 10:"},
        {"missing serial", replace("serial = SIM001\n", ""), "line 1:"},
        {"port 0", replace("port = 8000", "port = 0"), "line 5:"},
        {"port too big", replace("port = 8000", "port = 65536"), "line 5:"},
        {"port not a number", replace("port = 8000", "port = 80x"), "line 5:"},
        {"bad mac", replace("02:00:00:00:00:01", "02-00-00-00-00-01"), "line 3:"},
        {"bad type", replace("encoder", "camera"), "line 6:"},
        {"serial with a space", replace("SIM001", "SIM 001"), "line 2:"},
        {"serial too long", replace("SIM001", std::string(48, 'S')), "line 2:"},
        {"address with a slash", replace("192.0.2.1", "192.0.2.1/24"), "line 4:"},
        {"password too long", replace("Secret#Pass1", std::string(64, 'p')), "line 9:"},
        {"password with a control character", replace("Secret#Pass1", "Sec\x01ret"), "line 9:"},
        {"bad UTF-8", base + "name = \xC3\x28\n", "line 10:"},
        {"overlong UTF-8", base + "name = \xC0\xAF\n", "line 10:"},
        {"activated without password", replace("password = Secret#Pass1\n", ""), "line 1:"},
        {"inactive with password", replace("activated = yes", "activated = no"), "line 1:"},
        {"channel 0", base + "channel = 0, on, A\n", "line 10:"},
        {"channel 65", base + "channel = 65, on, A\n", "line 10:"},
        {"channel twice", base + "channel = 1, on, A\nchannel = 1, off, B\n", "line 11:"},
        {"channel without a name", base + "channel = 1, on\n", "line 10:"},
        {"channel state unknown", base + "channel = 1, maybe, A\n", "line 10:"},
        {"alarm output 33", base + "alarmout = 33, on\n", "line 10:"},
        {"alarm output with an extra field", base + "alarmout = 1, on, x\n", "line 10:"},
        {"IP alarm output 0", base + "ipalarmout = 0, 1, on\n", "line 10:"},
        {"voice channels 3", base + "voicechannels = 3\n", "line 10:"},
        {"clock offset beyond ten years", base + "clockoffset = 400000000\n", "line 10:"},
        {"upper-case domain", base + "domain = Gate\n", "line 10:"},
        {"domain too long", base + "domain = " + std::string(33, 'a') + "\n", "line 10:"},
        {"cloud on without cloud support", base + "cloud = yes\ncloudsupport = no\n", "line 1:"},
        {"DHCP on without DHCP support", base + "dhcp = yes\ndhcpsupport = no\n", "line 1:"},
        {"ipv6 prefix 129", base + "ipv6prefix = 129\n", "line 10:"},
        {"unknown ipv6 ability", base + "ipv6 = maybe\n", "line 10:"},
        {"ipv6 address with a slash", base + "ipv6address = 2001:db8::1/64\n", "line 10:"},
        {"no password attempts", base + "passwordattempts = 0\n", "line 10:"},
        {"lock over a day", base + "lockminutes = 1441\n", "line 10:"},
        {"start time too long", base + "starttime = " + std::string(24, '1') + "\n", "line 10:"},
        {"line too long", base + "name = " + std::string(kMaxLineBytes, 'n') + "\n", "line 10:"},
        {"zero byte", base + std::string("name = a\0b\n", 11), "file"},
        {"serial twice", base + base, "serial"},
        {"address and port twice",
         base + replace("SIM001", "SIM002").replace(base.find("02:00:00:00:00:01"), 17, "02:00:00:00:00:02"),
         "address"},
        {"mac twice, other case",
         replace("02:00:00:00:00:01", "02:ab:00:00:00:01") +
             replace("SIM001", "SIM002")
                 .replace(base.find("192.0.2.1"), 9, "192.0.2.2")
                 .replace(base.find("02:00:00:00:00:01"), 17, "02:AB:00:00:00:01"),
         "mac"},
    };
    for (const Case &c : cases) {
        // Starts with one device in the vector, so that finding it empty proves the parser cleared
        // it.
        std::vector<Device> devices(1);
        std::string error;
        EXPECT_FALSE(Parse(c.text, devices, &error)) << c.what;
        EXPECT_TRUE(devices.empty()) << c.what;
        // rfind with position 0 matches only at the very beginning, so this tests how the message
        // starts.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.what << ": " << error;
        // "Secret" begins the password of the minimal table and "ppp" is part of the overlong one;
        // neither may be quoted in a message.
        EXPECT_EQ(error.find("Secret"), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find("ppp"), std::string::npos) << c.what << ": " << error;
    }
}

TEST(DeviceTableTest, RefusesOversizedTables)
{
    // A file beyond the byte limit is refused before it is read.
    const std::string huge(kMaxFileBytes + 1, '#');
    std::vector<Device> devices;
    std::string error;
    EXPECT_FALSE(Parse(huge, devices, &error));
    EXPECT_EQ(error, "file too large");

    // Channels and alarm outputs beyond their limits.
    std::string channels = kMinimal, outputs = kMinimal, ipOutputs = kMinimal;
    // Goes one past the limit. The numbers start at 1 because 0 is refused, and they all differ,
    // so neither a bad nor a doubled number explains the refusal at the start of the list.
    for (size_t i = 1; i <= kMaxChannels + 1; ++i)
        channels += "channel = " + std::to_string(i) + ", on, C\n";
    for (size_t i = 1; i <= kMaxAlarmOutputs + 1; ++i)
        outputs += "alarmout = " + std::to_string(i) + ", on\n";
    for (size_t i = 1; i <= kMaxIpAlarmOutputs + 1; ++i)
        ipOutputs += "ipalarmout = " + std::to_string(i) + ", 1, on\n";
    for (const std::string *t : {&channels, &outputs, &ipOutputs}) {
        EXPECT_FALSE(Parse(*t, devices, &error));
        EXPECT_NE(error.find("too many"), std::string::npos) << error;
    }
}

// Past the limit the first devices are kept and the rest counted; a bad
// device among the rest still refuses the file, as anywhere else.
TEST(DeviceTableTest, KeepsTheFirstDevicesOfALongerTable)
{
    std::vector<Device> devices;
    // Starts at a value the parser would not give here, so the 0 below shows that it was written.
    size_t dropped = 99;
    std::string text = devicesimtest::GeneratedDevices(kMaxDevices);
    ASSERT_TRUE(ParseDeviceTable(text.data(), text.size(), devices, nullptr, nullptr, &dropped));
    EXPECT_EQ(devices.size(), kMaxDevices);
    EXPECT_EQ(dropped, 0u);

    // The same vector is used again. It must end up with the devices of this table only and not
    // grow beyond the limit.
    text = devicesimtest::GeneratedDevices(kMaxDevices + 2);
    ASSERT_TRUE(ParseDeviceTable(text.data(), text.size(), devices, nullptr, nullptr, &dropped));
    ASSERT_EQ(devices.size(), kMaxDevices);
    EXPECT_EQ(dropped, 2u);
    EXPECT_EQ(devices.front().serial, "S0");
    EXPECT_EQ(devices.back().serial, "S" + std::to_string(kMaxDevices - 1));
    EXPECT_TRUE(ValidateTable(devices));

    std::string error;
    // This device has a serial and nothing else. It lies beyond the limit and would be dropped
    // anyway, but it is still checked.
    text += "[device]\nserial = S-bad\n";
    EXPECT_FALSE(ParseDeviceTable(text.data(), text.size(), devices, &error, nullptr, &dropped));
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(error.rfind("line " + std::to_string(9 * (kMaxDevices + 2) + 1), 0), 0u) << error;
}

TEST(DeviceTableTest, ValidatesTablesBuiltInMemory)
{
    std::vector<Device> devices;
    ASSERT_TRUE(Parse(kMinimal, devices));
    EXPECT_TRUE(ValidateTable(devices));

    Device bad = devices[0];
    // The parser drops blanks around a name, so one with a leading blank could not be read back as
    // it was. The rules refuse it before it is written.
    bad.channels.push_back(Channel{1, true, " leading blank"});
    std::string error;
    EXPECT_FALSE(ValidateDevice(bad, &error));
    // An empty string is how FormatDeviceTable reports a table it will not write.
    EXPECT_TRUE(FormatDeviceTable({bad}).empty());

    std::vector<Device> twice = {devices[0], devices[0]};
    // With the MAC made different, the copies still share serial, address and port. The message
    // has to be the one for the serial, which is thus reported before the address.
    twice[1].mac = "02:00:00:00:00:09";
    EXPECT_FALSE(ValidateTable(twice, &error));
    EXPECT_EQ(error, "serial used twice");
}

// The per-user state of the program's network: what it reads it writes back,
// and groups of settings come whole.
TEST(DeviceTableTest, ReadsTheDeviceStateAndWritesItBack)
{
    // The last part is 43 base64 characters and one '=', which is 32 bytes, the length of a
    // SHA-256 result. Those characters carry 258 bits, so the last one must leave its two lowest
    // bits at zero, as 'A' does.
    const std::string hash = "pbkdf2-sha256$600000$AAAAAAAAAAAAAAAAAAAAAA==$" + std::string(42, 'B') + "A=";
    ASSERT_TRUE(IsPasswordHash(hash));
    const std::string activated = "[device]\nserial = SIM001\nactivated = yes\nuser = admin\npasswordhash = " + hash + "\n";
    // All nine network settings together form one group. An empty value is allowed here and means
    // that the setting was cleared, whereas the device table refuses an empty name.
    const std::string network = "address = 192.0.2.41\nmask =\ngateway =\nport = 8001\nhttpport = 80\ndhcp = no\n"
                                "ipv6address =\nipv6gateway =\nipv6prefix = 0\n";
    // The first device has both groups and the second only the network one, so each group can be
    // seen to stand without needing the other.
    const std::string text = activated + network + "[device]\nserial = SIM002\n" + network;
    std::vector<DeviceState> states;
    std::string error;
    ASSERT_TRUE(ParseDeviceState(text.data(), text.size(), states, &error)) << error;
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0].activated);
    EXPECT_EQ(states[0].passwordHash, hash);
    // Tells that the network group was present; without it, empty or zero fields could not be told
    // from settings never saved.
    EXPECT_TRUE(states[0].network);
    EXPECT_TRUE(states[0].gateway.empty());
    EXPECT_EQ(states[0].port, 8001);
    EXPECT_FALSE(states[1].activated);
    const std::string written = FormatDeviceState(states);
    std::vector<DeviceState> again;
    ASSERT_TRUE(ParseDeviceState(written.data(), written.size(), again));
    EXPECT_EQ(again, states);

    struct Case
    {
        const char *what;
        std::string text;
    };
    // Removes the first match, which for "httpport" is the one of SIM001. The text must occur, as
    // erase throws on a position that was not found.
    const auto without = [&text](const std::string &line) {
        std::string t = text;
        t.erase(t.find(line), line.size());
        return t;
    };
    // The case with stray bits replaces the final "A=" of the hash by "B=". 'B' stands for 1 in
    // base64 and sets a bit that belongs to no byte, so the same hash would have two spellings.
    const Case cases[] = {
        {"a password in the clear", activated + "password = Secret#Pass1\n"},
        {"activation without its hash", without("passwordhash = " + hash + "\n")},
        {"a network setting missing", without("httpport = 80\n")},
        {"an inactive device", "[device]\nserial = SIM001\nactivated = no\n"},
        {"a hash not of the form", "[device]\nserial = SIM001\nactivated = yes\nuser = admin\n"
                                   "passwordhash = pbkdf2-sha256$0$AAAAAAAAAAAAAAAAAAAAAA==$" +
                                       std::string(42, 'B') + "A=\n"},
        {"a hash with stray bits", activated.substr(0, activated.size() - 3) + "B=\n"},
        {"a serial twice", text + "[device]\nserial = SIM001\n"},
        {"no serial", "[device]\nport = 8000\n"},
    };
    // For the first case the vector still holds the two entries read above, which the failed parse
    // has to remove.
    for (const Case &c : cases) {
        EXPECT_FALSE(ParseDeviceState(c.text.data(), c.text.size(), states, &error)) << c.what;
        EXPECT_TRUE(states.empty()) << c.what;
        // Every one of these messages names a line, also the one for a doubled serial, which in
        // the device table has no line number.
        EXPECT_EQ(error.rfind("line ", 0), 0u) << c.what << ": " << error;
        EXPECT_EQ(error.find("Secret"), std::string::npos) << c.what << ": " << error;
    }
}

TEST(DeviceTableTest, ReadsTheCloudAndWritesItBack)
{
    // The device names its account, and the account its area 7. The account section comes after
    // the device, so such references can be checked only once the whole text is read.
    const std::string text = std::string(kMinimal) +
                             "cloud = yes\ncloudbound = yes\naccount = owner\ncode = Abc123\n"
                             "[area]\nid = 7\nname = USA\nplatform = 192.0.2.200\n"
                             "[account]\nname = owner\npassword = Pw#1\narea = 7\n";
    std::vector<Device> devices;
    CloudTable cloud;
    std::string error;
    ASSERT_TRUE(ParseDeviceTable(text.data(), text.size(), devices, &error, &cloud)) << error;
    ASSERT_EQ(cloud.areas.size(), 1u);
    EXPECT_EQ(cloud.areas[0].id, 7u);
    EXPECT_EQ(cloud.areas[0].platform, "192.0.2.200");
    ASSERT_EQ(cloud.accounts.size(), 1u);
    EXPECT_EQ(cloud.accounts[0].area, 7u);
    EXPECT_EQ(devices[0].cloud.account, "owner");
    EXPECT_EQ(devices[0].cloud.code, "Abc123");

    // The form with two arguments writes the cloud sections as well. Without them the device's
    // account would be unknown when the text is read again.
    const std::string written = FormatDeviceTable(devices, cloud);
    std::vector<Device> again;
    CloudTable cloudAgain;
    ASSERT_TRUE(ParseDeviceTable(written.data(), written.size(), again, &error, &cloudAgain)) << error;
    EXPECT_EQ(again, devices);
    EXPECT_EQ(cloudAgain, cloud);
}

TEST(DeviceTableTest, RefusesBadCloudSections)
{
    // A valid area that cases can add, so that they fail for the fault they are named after and
    // not for a missing area.
    const std::string area = "[area]\nid = 1\nname = USA\nplatform = 192.0.2.200\n";
    const struct
    {
        const char *name;
        std::string text;
    } cases[] = {
        {"unknown account", std::string(kMinimal) + "cloudbound = yes\naccount = nobody\n" + area},
        {"account without binding", std::string(kMinimal) + "account = owner\n" + area +
                                        "[account]\nname = owner\npassword = p\narea = 1\n"},
        {"short code", std::string(kMinimal) + "code = Ab12\n"},
        {"code with underscore", std::string(kMinimal) + "code = Abc_123\n"},
        {"account in an unknown area", area + "[account]\nname = owner\npassword = p\narea = 2\n"},
        {"area id twice", area + area},
        {"area without platform", "[area]\nid = 1\nname = USA\n"},
        {"area id all bits", "[area]\nid = 4294967295\nname = USA\nplatform = x\n"},
    };
    // No error text is asked for, so the parser also has to cope with a null pointer there.
    for (const auto &c : cases) {
        std::vector<Device> devices;
        CloudTable cloud;
        EXPECT_FALSE(ParseDeviceTable(c.text.data(), c.text.size(), devices, nullptr, &cloud)) << c.name;
        // Several cases contain a perfectly good area. It must not stay behind when another part
        // of the text is refused.
        EXPECT_TRUE(cloud.areas.empty()) << c.name;
    }
}

// Fixes the starting point for trying the cloud: one device already belongs to the account, and
// the recorder is free to be bound.
TEST(DeviceTableTest, ShippedCloudHoldsThreeAreasAndOneAccount)
{
    const std::string text = ReadFile(DEVICESIM_SHIPPED_TABLE);
    std::vector<Device> devices;
    CloudTable cloud;
    ASSERT_TRUE(ParseDeviceTable(text.data(), text.size(), devices, nullptr, &cloud));
    ASSERT_EQ(cloud.areas.size(), 3u);
    EXPECT_EQ(cloud.areas[0].name, "USA");
    ASSERT_EQ(cloud.accounts.size(), 1u);
    std::vector<std::string> held;
    for (const Device &d : devices) {
        if (d.cloud.account == cloud.accounts[0].name)
            held.push_back(d.name);
        if (d.name == "Main Recorder") {
            // The recorder is enabled but unbound, and it has a code, which binding asks for.
            EXPECT_TRUE(d.cloud.enabled && !d.cloud.bound && d.cloud.manualMapping);
            EXPECT_EQ(d.cloud.mappingPort, 18000);
            EXPECT_FALSE(d.cloud.code.empty());
        }
    }
    // Compares the whole list, so a second device held by the account would fail as well as a
    // missing one.
    EXPECT_EQ(held, std::vector<std::string>{"Front Gate"});
}
