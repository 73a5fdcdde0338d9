/*
 * Turns two kinds of "key = value" text into checked values and back: the device table with its
 * cloud, and the smaller state laid over it. A parser takes trimmed lines one at a time, applies
 * the settings to the section that is open, and closes a device when the next header or the end of
 * the text arrives. Rules that span several settings, devices or accounts wait until those are
 * complete, because lines may come in any order. Results are built in locals and handed over after
 * the last check, so a failed parse leaves the output empty. The formatters run the same rules
 * first and answer an empty string when something breaks them.
 */
#include "devicesim/DeviceTable.h"

#include <cstring>
#include <set>
#include <utility>

namespace DeviceSim {

bool operator==(const Channel &a, const Channel &b)
{
    return a.number == b.number && a.enabled == b.enabled && a.name == b.name;
}
bool operator==(const AlarmOutput &a, const AlarmOutput &b)
{
    return a.number == b.number && a.on == b.on;
}
bool operator==(const IpAlarmOutput &a, const IpAlarmOutput &b)
{
    return a.ipDevice == b.ipDevice && a.output == b.output && a.on == b.on;
}
bool operator==(const CloudState &a, const CloudState &b)
{
    return a.enabled == b.enabled && a.bound == b.bound && a.domain == b.domain &&
           a.manualMapping == b.manualMapping && a.mappingPort == b.mappingPort && a.account == b.account &&
           a.code == b.code;
}
bool operator==(const CloudArea &a, const CloudArea &b)
{
    return a.id == b.id && a.name == b.name && a.platform == b.platform;
}
bool operator==(const CloudAccount &a, const CloudAccount &b)
{
    return a.name == b.name && a.password == b.password && a.area == b.area;
}
// Areas and accounts are compared in their stored order, so the same entries listed in another
// order count as different.
bool operator==(const CloudTable &a, const CloudTable &b)
{
    return a.areas == b.areas && a.accounts == b.accounts;
}
// Covers the password hash, the count of wrong passwords and the lock time too, which
// FormatDeviceTable does not write. A device that carries such values can therefore differ from
// its own copy after a trip through the text. Lists are compared in order. A new field has to be
// added here by hand, or a change to it goes unnoticed.
bool operator==(const Device &a, const Device &b)
{
    return a.name == b.name && a.model == b.model && a.firmware == b.firmware && a.serial == b.serial &&
           a.mac == b.mac && a.address == b.address && a.mask == b.mask && a.gateway == b.gateway &&
           a.port == b.port && a.httpPort == b.httpPort && a.type == b.type && a.typeCode == b.typeCode &&
           a.activated == b.activated && a.user == b.user && a.password == b.password &&
           a.voiceChannels == b.voiceChannels && a.channels == b.channels &&
           a.alarmOutputs == b.alarmOutputs && a.ipAlarmOutputs == b.ipAlarmOutputs &&
           a.clockOffset == b.clockOffset && a.online == b.online && a.cloud == b.cloud &&
           a.cloudSupport == b.cloudSupport && a.codeModifiable == b.codeModifiable && a.dhcp == b.dhcp &&
           a.dhcpSupport == b.dhcpSupport && a.ipv6Address == b.ipv6Address && a.ipv6Gateway == b.ipv6Gateway &&
           a.ipv6Prefix == b.ipv6Prefix && a.ipv6 == b.ipv6 && a.lockInfo == b.lockInfo &&
           a.passwordAttempts == b.passwordAttempts && a.lockMinutes == b.lockMinutes &&
           a.startTime == b.startTime && a.picture == b.picture && a.passwordHash == b.passwordHash &&
           a.wrongPasswords == b.wrongPasswords && a.lockedUntilMs == b.lockedUntilMs;
}
// The network fields count even when network is false, though FormatDeviceState writes none of
// them then.
bool operator==(const DeviceState &a, const DeviceState &b)
{
    return a.serial == b.serial && a.activated == b.activated && a.user == b.user &&
           a.passwordHash == b.passwordHash && a.network == b.network && a.address == b.address &&
           a.mask == b.mask && a.gateway == b.gateway && a.port == b.port && a.httpPort == b.httpPort &&
           a.dhcp == b.dhcp && a.ipv6Address == b.ipv6Address && a.ipv6Gateway == b.ipv6Gateway &&
           a.ipv6Prefix == b.ipv6Prefix;
}

namespace {

// The limits count bytes, not characters: 63 bytes hold 63 ASCII letters but no more than 21
// characters of three bytes in UTF-8.
constexpr size_t kMaxText = 63;
constexpr size_t kMaxSerial = 47;
constexpr size_t kMaxAddress = 128;
constexpr size_t kMaxNetText = 45;
constexpr size_t kMaxDomain = 32;
constexpr size_t kMaxStartTime = 23;

// The result is false in both cases, so a caller can fail with "return SetError(...)". A null
// error drops the text.
bool SetError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

// A carriage return is no blank here; NextLine takes off the one of a CRLF line end itself, before
// it trims.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A string of blanks alone gives an empty string: b runs up to e, and the second loop then has
// nothing to do.
std::string Trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Well-formed UTF-8 without control characters.
bool IsCleanUtf8(const std::string &s)
{
    // Read as unsigned, since plain char may be signed and bytes from 0x80 up would then compare
    // as negative, below 0x20.
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        // Tab is among the refused characters, so a text may hold spaces inside it but no tabs.
        if (c < 0x20 || c == 0x7f)
            return false;
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Compares with what is left instead of computing i + len, and keeps the loop below from
        // reading past the end when the text stops inside a character.
        if (len > n - i)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        // The smallest code point that needs a sequence of each length, indexed by len. It refuses
        // overlong forms: the bytes C0 AF decode to 0x2F, which is below least[2] = 0x80. The
        // surrogates D800 to DFFF and values above 10FFFF are no characters in UTF-8 either.
        // Single bytes took the continue above and do not get here.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += len;
    }
    return true;
}

// A free text: 1 to max bytes of clean UTF-8 with no blank at either end
// (the file form trims values).
bool IsText(const std::string &s, size_t max)
{
    // The test for empty has to come first, because front() and back() are undefined on an empty
    // string.
    return !s.empty() && s.size() <= max && !IsBlank(s.front()) && !IsBlank(s.back()) && IsCleanUtf8(s);
}

bool IsOptionalText(const std::string &s, size_t max) { return s.empty() || IsText(s, max); }

bool IsAlnum(char c)
{
    // Plain ranges instead of std::isalnum keep the answer independent of the locale and defined
    // for negative char values.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// extra lists the punctuation allowed besides ASCII letters and digits. An empty string fails, so
// callers with an optional setting test for empty before they ask.
bool OnlyChars(const std::string &s, size_t max, const char *extra)
{
    if (s.empty() || s.size() > max)
        return false;
    for (char c : s)
        if (!IsAlnum(c) && std::strchr(extra, c) == nullptr)
            return false;
    return true;
}

bool IsSerial(const std::string &s) { return OnlyChars(s, kMaxSerial, "-_"); }
// Looks at characters and length, not at structure, so host names pass as well as IPv4 and IPv6
// text. No blank can pass, which TableError relies on when it joins address and port.
bool IsAddress(const std::string &s, size_t max) { return OnlyChars(s, max, ".:-_"); }

// Lower case, digits and hyphens alone: "cam-1" passes, while "Cam-1" and "cam.1" do not.
bool IsDomain(const std::string &s)
{
    if (s.empty() || s.size() > kMaxDomain)
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

bool IsCloudCode(const std::string &s)
{
    if (s.size() < 6 || s.size() > 12)
        return false;
    for (char c : s)
        if (!IsAlnum(c))
            return false;
    return true;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Six pairs of hex digits with colons at indexes 2, 5, 8, 11 and 14, the places where i % 3 is 2.
// Both letter cases pass and are kept as given, so comparisons have to fold the case themselves.
bool IsMac(const std::string &s)
{
    if (s.size() != 17)
        return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (i % 3 == 2 ? s[i] != ':' : !IsHex(s[i]))
            return false;
    return true;
}

// Reads an optional sign and decimal digits, with nothing else around them, and checks the range,
// both ends included. out is written on success alone.
bool ParseInteger(const std::string &s, int64_t min, int64_t max, int64_t &out)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    // Refuses an empty string and a lone sign. At most 12 digits, leading zeros counted, keep v
    // below 10^12, so the arithmetic cannot overflow an int64_t before the range is checked.
    if (i == s.size() || s.size() - i > 12)
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    if (negative)
        v = -v;
    if (v < min || v > max)
        return false;
    out = v;
    return true;
}

// The words are matched in lower case exactly, so "Yes" is refused. out stays as it was on
// failure.
bool ParseBool(const std::string &s, bool &out)
{
    if (s == "yes" || s == "on" || s == "true" || s == "1")
        out = true;
    else if (s == "no" || s == "off" || s == "false" || s == "0")
        out = false;
    else
        return false;
    return true;
}

// Splits off `fields` comma-separated fields; with rest, everything after the
// last comma is one more field (a name may hold commas).
bool SplitFields(const std::string &value, size_t fields, bool rest, std::vector<std::string> &out)
{
    // On failure out may hold the fields split off so far; it is complete when the result is true.
    out.clear();
    size_t pos = 0;
    for (size_t f = 0; f < fields; ++f) {
        // With two fields and rest, "1, on, Gate, north" gives "1", "on" and "Gate, north".
        // Without rest the second field is the last one, and a further comma makes the split fail
        // instead of being taken into the field.
        const bool last = f + 1 == fields && !rest;
        const size_t comma = value.find(',', pos);
        if (last) {
            if (comma != std::string::npos)
                return false;
            out.push_back(Trim(value.substr(pos)));
        } else {
            if (comma == std::string::npos)
                return false;
            out.push_back(Trim(value.substr(pos, comma - pos)));
            pos = comma + 1;
        }
    }
    if (rest)
        out.push_back(Trim(value.substr(pos)));
    return true;
}

// Checks the text settings one by one and returns the first reason, or null when they fit. The
// reasons are fixed texts that name the setting and not its content, so no password gets into an
// error through them.
const char *TextError(const Device &d)
{
    if (!IsOptionalText(d.name, kMaxText))
        return "bad name";
    if (!IsOptionalText(d.model, kMaxText))
        return "bad model";
    if (!IsOptionalText(d.firmware, kMaxText))
        return "bad firmware";
    if (!IsSerial(d.serial))
        return "bad or missing serial";
    if (!IsMac(d.mac))
        return "bad or missing mac";
    if (!IsAddress(d.address, kMaxAddress))
        return "bad or missing address";
    if (!d.mask.empty() && !IsAddress(d.mask, kMaxNetText))
        return "bad mask";
    if (!d.gateway.empty() && !IsAddress(d.gateway, kMaxNetText))
        return "bad gateway";
    if (!IsOptionalText(d.user, kMaxText))
        return "bad user";
    if (!IsOptionalText(d.password, kMaxText))
        return "bad password";
    if (!d.cloud.domain.empty() && !IsDomain(d.cloud.domain))
        return "bad domain";
    if (!IsOptionalText(d.cloud.account, kMaxText))
        return "bad account";
    if (!d.cloud.code.empty() && !IsCloudCode(d.cloud.code))
        return "bad code";
    if (!d.ipv6Address.empty() && !IsAddress(d.ipv6Address, kMaxNetText))
        return "bad ipv6address";
    if (!d.ipv6Gateway.empty() && !IsAddress(d.ipv6Gateway, kMaxNetText))
        return "bad ipv6gateway";
    if (!IsOptionalText(d.startTime, kMaxStartTime))
        return "bad starttime";
    return nullptr;
}

// The complete rules for one device, whether it was read from text or built in memory.
// FinishDevice, ValidateDevice, ValidateTable and FormatDeviceTable share it, so a rule changed
// here changes for reading and writing alike. The result is a string literal that needs no
// freeing, or null when the device fits.
const char *DeviceError(const Device &d)
{
    if (const char *e = TextError(d))
        return e;
    if (d.port == 0)
        return "bad or missing port";
    if (d.httpPort == 0)
        return "bad httpport";
    // An enum variable can hold a value outside its enumerators after a cast, so both allowed
    // types are named.
    if (d.type != DeviceType::Encoder && d.type != DeviceType::Recorder)
        return "bad type";
    if (!d.passwordHash.empty() && !IsPasswordHash(d.passwordHash))
        return "bad password hash";
    // A password in clear or a hash will do. The table's text has no setting for a hash, so an
    // active device read from it must give the password itself, while one built in memory may
    // carry the hash alone.
    if (d.activated && (d.user.empty() || (d.password.empty() && d.passwordHash.empty())))
        return "an activated device needs a user and a password";
    if (!d.activated && (!d.password.empty() || !d.passwordHash.empty()))
        return "an inactive device has no password";
    if (d.voiceChannels < 0 || d.voiceChannels > kMaxVoiceChannels)
        return "bad voicechannels";
    if (d.channels.size() > kMaxChannels)
        return "too many channels";
    // insert().second is false for a number already in the set, so one pass checks range and
    // duplicates together. A channel must have a name, unlike the device itself, whose name may be
    // empty.
    std::set<int> numbers;
    for (const Channel &c : d.channels)
        if (c.number < 1 || c.number > static_cast<int>(kMaxChannels) || !numbers.insert(c.number).second ||
            !IsText(c.name, kMaxText))
            return "bad channel";
    if (d.alarmOutputs.size() > kMaxAlarmOutputs)
        return "too many alarm outputs";
    // The set is used again for the outputs; without the clear, alarm output 1 would clash with
    // channel 1.
    numbers.clear();
    for (const AlarmOutput &a : d.alarmOutputs)
        if (a.number < 1 || a.number > static_cast<int>(kMaxAlarmOutputs) || !numbers.insert(a.number).second)
            return "bad alarmout";
    if (d.ipAlarmOutputs.size() > kMaxIpAlarmOutputs)
        return "too many IP alarm outputs";
    // The pair has to be unique, not its parts: output 1 of IP device 3 and output 1 of IP device
    // 4 may stand side by side.
    std::set<std::pair<int, int>> pairs;
    for (const IpAlarmOutput &a : d.ipAlarmOutputs)
        if (a.ipDevice < 1 || a.ipDevice > 255 || a.output < 1 || a.output > 255 ||
            !pairs.insert({a.ipDevice, a.output}).second)
            return "bad ipalarmout";
    if (d.clockOffset < -kMaxClockOffset || d.clockOffset > kMaxClockOffset)
        return "bad clockoffset";
    if (d.cloud.enabled && !d.cloudSupport)
        return "cloud service on without cloud support";
    // The reverse is allowed: a device may be bound without naming an account. Whether a named
    // account exists is for CloudError to check, as it has the accounts.
    if (!d.cloud.account.empty() && !d.cloud.bound)
        return "an account for a device that is not bound";
    if (d.dhcp && !d.dhcpSupport)
        return "DHCP on without DHCP support";
    if (d.ipv6Prefix < 0 || d.ipv6Prefix > 128)
        return "bad ipv6prefix";
    if (d.ipv6 != Ipv6Ability::None && d.ipv6 != Ipv6Ability::Fixed && d.ipv6 != Ipv6Ability::Changeable)
        return "bad ipv6";
    if (d.passwordAttempts < 1 || d.passwordAttempts > kMaxPasswordAttempts)
        return "bad passwordattempts";
    if (d.lockMinutes < 1 || d.lockMinutes > kMaxLockMinutes)
        return "bad lockminutes";
    // The count has to stay below the limit: with passwordAttempts at 5 it may be 0 to 4. A device
    // changed so that its limit drops to its present count or lower breaks this rule.
    if (d.wrongPasswords < 0 || d.wrongPasswords >= d.passwordAttempts || d.lockedUntilMs < 0)
        return "bad password lock state";
    return nullptr;
}

// Serial, MAC and address with port each name one device only.
const char *TableError(const std::vector<Device> &devices)
{
    // Devices past the limit are an error here, whereas ParseDeviceTable leaves them out before it
    // calls this.
    if (devices.size() > kMaxDevices)
        return "too many devices";
    std::set<std::string> serials, macs, endpoints;
    for (const Device &d : devices) {
        if (!serials.insert(d.serial).second)
            return "serial used twice";
        // Folded to lower case in a copy, so "AA:..." and "aa:..." clash while the device keeps
        // its own spelling. Serials are compared as they stand.
        std::string mac = d.mac;
        for (char &c : mac)
            if (c >= 'A' && c <= 'F')
                c = static_cast<char>(c - 'A' + 'a');
        if (!macs.insert(mac).second)
            return "mac used twice";
        // The blank keeps the parts apart, since no valid address holds one. Joined without it,
        // "host1" with port 80 and "host" with port 180 would both read "host180". Two devices may
        // share an address when their ports differ; httpPort plays no part.
        if (!endpoints.insert(d.address + " " + std::to_string(d.port)).second)
            return "address and port used twice";
    }
    return nullptr;
}

// The next line of the text at pos, trimmed, with its number; false at the
// end, or with lineError set when the line is too long.
bool NextLine(const char *data, size_t size, size_t &pos, int &lineNo, std::string &line, const char *&lineError)
{
    // A line that is too long also returns true, with lineError set and line left with its earlier
    // content, so callers must look at lineError before they use line.
    lineError = nullptr;
    if (pos >= size)
        return false;
    ++lineNo;
    const char *start = data + pos;
    // The search is bounded by size, so the data needs no terminating zero. A last line without a
    // newline runs to the end of the data.
    const void *nl = std::memchr(start, '\n', size - pos);
    const size_t len = nl ? static_cast<size_t>(static_cast<const char *>(nl) - start) : size - pos;
    // Moves past the newline before the length is judged. After a last line without one, pos
    // equals size and the next call returns false.
    pos += nl ? len + 1 : len;
    // Measured on the raw line, so blanks at its ends and a carriage return count toward the
    // limit.
    if (len > kMaxLineBytes) {
        lineError = "line too long";
        return true;
    }
    line.assign(start, len);
    // Has to happen before the trim: in "port = 80 \r" the blank before the carriage return would
    // otherwise stay at the end.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    line = Trim(line);
    return true;
}

// The device being read, with the keys met so far. The keys are needed because a setting that was
// left out cannot be told from its default by looking at the device.
struct Builder
{
    Device device;
    std::set<std::string> seen;
    int line = 0; // line of "[device]"
};

// Applies one "key = value" line to the device; null when it fits.
const char *ApplySetting(Builder &b, const std::string &key, const std::string &value)
{
    Device &d = b.device;
    // These three may be repeated, one line for each entry, so they skip the check for a second
    // use and look for duplicates by number in their own branches.
    const bool listKey = key == "channel" || key == "alarmout" || key == "ipalarmout";
    if (!listKey && !b.seen.insert(key).second)
        return "setting given twice";
    // A setting without a value is an error; one that shall stay at its default is left out of the
    // text.
    if (value.empty())
        return "empty value";
    int64_t n = 0;
    bool flag = false;
    std::vector<std::string> f;

    if (key == "name" || key == "model" || key == "firmware" || key == "user" || key == "password") {
        if (!IsText(value, kMaxText))
            return key == "password" ? "bad password" : "bad text";
        // The conditional yields a reference to the chosen member, so the assignment below writes
        // into the device. The branches further down assign through such a conditional directly,
        // which needs all the members in one to be of the same type.
        std::string &target = key == "name"       ? d.name
                              : key == "model"    ? d.model
                              : key == "firmware" ? d.firmware
                              : key == "user"     ? d.user
                                                  : d.password;
        target = value;
    } else if (key == "serial") {
        if (!IsSerial(value))
            return "bad serial";
        d.serial = value;
    } else if (key == "mac") {
        if (!IsMac(value))
            return "bad mac";
        d.mac = value;
    } else if (key == "address") {
        if (!IsAddress(value, kMaxAddress))
            return "bad address";
        d.address = value;
    } else if (key == "mask" || key == "gateway" || key == "ipv6address" || key == "ipv6gateway") {
        if (!IsAddress(value, kMaxNetText))
            return "bad network address";
        (key == "mask"          ? d.mask
         : key == "gateway"     ? d.gateway
         : key == "ipv6address" ? d.ipv6Address
                                : d.ipv6Gateway) = value;
    } else if (key == "port" || key == "httpport" || key == "mappingport") {
        // The mapping port may be 0, and FormatDeviceTable writes it even then, so 0 has to be
        // read back. For the other two ports DeviceError refuses 0 as well.
        if (!ParseInteger(value, key == "mappingport" ? 0 : 1, 65535, n))
            return "bad port";
        (key == "port" ? d.port : key == "httpport" ? d.httpPort : d.cloud.mappingPort) =
            static_cast<uint16_t>(n);
    } else if (key == "type") {
        if (value == "encoder")
            d.type = DeviceType::Encoder;
        else if (value == "recorder")
            d.type = DeviceType::Recorder;
        else
            return "bad type";
    } else if (key == "typecode") {
        if (!ParseInteger(value, 0, 65535, n))
            return "bad typecode";
        d.typeCode = static_cast<uint16_t>(n);
    } else if (key == "activated" || key == "online" || key == "cloud" || key == "cloudbound" ||
               key == "cloudsupport" || key == "codemodifiable" || key == "dhcp" || key == "dhcpsupport" ||
               key == "lockinfo" || key == "picture") {
        // Flags that depend on one another, such as dhcp on dhcpsupport, are not compared here:
        // the second may stand on a later line. FinishDevice does that when the section ends.
        if (!ParseBool(value, flag))
            return "bad yes/no value";
        (key == "activated"      ? d.activated
         : key == "online"       ? d.online
         : key == "cloud"        ? d.cloud.enabled
         : key == "cloudbound"   ? d.cloud.bound
         : key == "cloudsupport" ? d.cloudSupport
         : key == "codemodifiable" ? d.codeModifiable
         : key == "dhcp"           ? d.dhcp
         : key == "dhcpsupport"    ? d.dhcpSupport
         : key == "lockinfo"       ? d.lockInfo
                                   : d.picture) = flag;
    } else if (key == "ipv6prefix" || key == "passwordattempts" || key == "lockminutes") {
        // The bounds repeat those in DeviceError. Checking them here lets the error name the line
        // of the setting instead of the line of "[device]".
        const int64_t least = key == "ipv6prefix" ? 0 : 1;
        const int64_t most = key == "ipv6prefix"         ? 128
                             : key == "passwordattempts" ? kMaxPasswordAttempts
                                                         : kMaxLockMinutes;
        if (!ParseInteger(value, least, most, n))
            return "bad number";
        (key == "ipv6prefix" ? d.ipv6Prefix : key == "passwordattempts" ? d.passwordAttempts : d.lockMinutes) =
            static_cast<int>(n);
    } else if (key == "ipv6") {
        if (value == "none")
            d.ipv6 = Ipv6Ability::None;
        else if (value == "fixed")
            d.ipv6 = Ipv6Ability::Fixed;
        else if (value == "changeable")
            d.ipv6 = Ipv6Ability::Changeable;
        else
            return "bad ipv6";
    } else if (key == "starttime") {
        if (!IsText(value, kMaxStartTime))
            return "bad starttime";
        d.startTime = value;
    } else if (key == "voicechannels") {
        if (!ParseInteger(value, 0, kMaxVoiceChannels, n))
            return "bad voicechannels";
        d.voiceChannels = static_cast<int>(n);
    } else if (key == "clockoffset") {
        if (!ParseInteger(value, -kMaxClockOffset, kMaxClockOffset, n))
            return "bad clockoffset";
        d.clockOffset = n;
    } else if (key == "domain") {
        if (!IsDomain(value))
            return "bad domain";
        d.cloud.domain = value;
    } else if (key == "account") {
        if (!IsText(value, kMaxText))
            return "bad account";
        d.cloud.account = value;
    } else if (key == "code") {
        if (!IsCloudCode(value))
            return "bad code";
        d.cloud.code = value;
    } else if (key == "mapping") {
        if (value != "auto" && value != "manual")
            return "bad mapping";
        d.cloud.manualMapping = value == "manual";
    } else if (key == "channel") {
        if (d.channels.size() >= kMaxChannels)
            return "too many channels";
        // The order matters: SplitFields has to succeed before f[0] to f[2] may be read, and ||
        // stops at the first failure. The name comes last and takes the rest of the line, so it
        // may hold commas.
        if (!SplitFields(value, 2, true, f) || !ParseInteger(f[0], 1, kMaxChannels, n) ||
            !ParseBool(f[1], flag) || !IsText(f[2], kMaxText))
            return "bad channel";
        // DeviceError would find the duplicate too, but without the line on which it stands.
        for (const Channel &c : d.channels)
            if (c.number == n)
                return "channel number used twice";
        d.channels.push_back(Channel{static_cast<int>(n), flag, f[2]});
    } else if (key == "alarmout") {
        if (d.alarmOutputs.size() >= kMaxAlarmOutputs)
            return "too many alarm outputs";
        if (!SplitFields(value, 2, false, f) || !ParseInteger(f[0], 1, kMaxAlarmOutputs, n) ||
            !ParseBool(f[1], flag))
            return "bad alarmout";
        for (const AlarmOutput &a : d.alarmOutputs)
            if (a.number == n)
                return "alarm output number used twice";
        d.alarmOutputs.push_back(AlarmOutput{static_cast<int>(n), flag});
    } else if (key == "ipalarmout") {
        if (d.ipAlarmOutputs.size() >= kMaxIpAlarmOutputs)
            return "too many IP alarm outputs";
        int64_t output = 0;
        // n holds the number of the IP device while output takes the second number, as both are
        // needed for the comparison below.
        if (!SplitFields(value, 3, false, f) || !ParseInteger(f[0], 1, 255, n) ||
            !ParseInteger(f[1], 1, 255, output) || !ParseBool(f[2], flag))
            return "bad ipalarmout";
        for (const IpAlarmOutput &a : d.ipAlarmOutputs)
            if (a.ipDevice == n && a.output == output)
                return "IP alarm output used twice";
        d.ipAlarmOutputs.push_back(IpAlarmOutput{static_cast<int>(n), static_cast<int>(output), flag});
    } else {
        // An unknown key fails the whole text, so a misspelt setting does not pass quietly with
        // its default in force.
        return "unknown setting";
    }
    return nullptr;
}

// Called when a section is complete. The keys without a usable default must have been given; after
// that DeviceError judges the settings together.
const char *FinishDevice(const Builder &b)
{
    for (const char *required : {"serial", "mac", "address", "port", "type", "activated"})
        if (!b.seen.count(required))
            return "a required setting is missing";
    return DeviceError(b.device);
}

std::string LineError(int line, const char *reason)
{
    return "line " + std::to_string(line) + ": " + reason;
}

// The kind of section the parser is in; None holds until the first header, and settings met there
// are refused.
enum class Section { None, Device, Area, Account };

// Applies one "key = value" line of an [area] or [account]; null when it fits.
const char *ApplyCloudSetting(Section section, CloudTable &cloud, std::set<std::string> &seen,
                              const std::string &key, const std::string &value)
{
    // Works on the last area or account, which the parser appends when it meets the header, so
    // that list must not be empty. seen has to be cleared at each header, or the second area's id
    // would count as given twice.
    if (!seen.insert(key).second)
        return "setting given twice";
    if (value.empty())
        return "empty value";
    int64_t n = 0;
    if (section == Section::Area) {
        CloudArea &a = cloud.areas.back();
        // The key and its check share one condition, so a known key with a bad value falls through
        // to the same error as an unknown key. The highest id is 4294967294, one below the largest
        // uint32_t, which CloudError refuses too.
        if (key == "id" && ParseInteger(value, 1, 4294967294LL, n))
            a.id = static_cast<uint32_t>(n);
        else if (key == "name" && IsText(value, kMaxText))
            a.name = value;
        else if (key == "platform" && IsAddress(value, kMaxAddress))
            a.platform = value;
        else
            return "bad or unknown area setting";
        return nullptr;
    }
    CloudAccount &a = cloud.accounts.back();
    if (key == "name" && IsText(value, kMaxText))
        a.name = value;
    else if (key == "password" && IsText(value, kMaxText))
        a.password = value;
    else if (key == "area" && ParseInteger(value, 1, 4294967294LL, n))
        a.area = static_cast<uint32_t>(n);
    else
        return "bad or unknown account setting";
    return nullptr;
}

// Checks in order of dependence: areas first, then accounts, which need a known area id, then the
// devices, which need a known account name. Null when all fits.
const char *CloudError(const CloudTable &cloud, const std::vector<Device> &devices)
{
    if (cloud.areas.size() > kMaxCloudAreas || cloud.accounts.size() > kMaxCloudAccounts)
        return "too many areas or accounts";
    std::set<uint32_t> ids;
    std::set<std::string> names;
    for (const CloudArea &a : cloud.areas) {
        if (a.id == 0 || a.id == 0xFFFFFFFFu || !IsText(a.name, kMaxText) || !IsAddress(a.platform, kMaxAddress))
            return "an area needs an id, a name and a platform";
        if (!ids.insert(a.id).second || !names.insert(a.name).second)
            return "area id or name used twice";
    }
    // Cleared so that an account may have the name of an area. After the loop below the set holds
    // the account names, which the check of the devices uses.
    names.clear();
    for (const CloudAccount &a : cloud.accounts) {
        if (!IsText(a.name, kMaxText) || !IsText(a.password, kMaxText) || !ids.count(a.area))
            return "an account needs a name, a password and a known area";
        if (!names.insert(a.name).second)
            return "account name used twice";
    }
    // Ties the cloud to the table: taking out an account that a device still names makes the two
    // invalid together, so both are needed for this check.
    for (const Device &d : devices)
        if (!d.cloud.account.empty() && !names.count(d.cloud.account))
            return "a device names an unknown account";
    return nullptr;
}

// The nine settings that a state gives together or not at all. A new one has to go into this list,
// into ApplyStateSetting and into FormatDeviceState; in just one of them it makes written states
// unreadable.
const char *const kStateNetworkKeys[] = {"address", "mask",        "gateway",     "port",      "httpport",
                                         "dhcp",    "ipv6address", "ipv6gateway", "ipv6prefix"};

// Applies one "key = value" line of a state's [device]; null when it fits.
const char *ApplyStateSetting(DeviceState &d, std::set<std::string> &seen, const std::string &key,
                              const std::string &value)
{
    if (!seen.insert(key).second)
        return "setting given twice";
    // The mask, the gateways and the IPv6 address may be empty.
    const bool mayBeEmpty = key == "mask" || key == "gateway" || key == "ipv6address" || key == "ipv6gateway";
    // FormatDeviceState writes these four even when they are empty. Here "mask =" means that the
    // mask was emptied, which differs from a state that says nothing about the network.
    if (value.empty() && !mayBeEmpty)
        return "empty value";
    int64_t n = 0;
    if (key == "serial") {
        if (!IsSerial(value))
            return "bad serial";
        d.serial = value;
    } else if (key == "activated") {
        // Only an activation is kept: the state never makes a device inactive.
        if (value != "yes")
            return "bad activated";
        d.activated = true;
    } else if (key == "user") {
        if (!IsText(value, kMaxText))
            return "bad user";
        d.user = value;
    } else if (key == "passwordhash") {
        if (!IsPasswordHash(value))
            return "bad passwordhash";
        d.passwordHash = value;
    } else if (key == "address") {
        if (!IsAddress(value, kMaxAddress))
            return "bad address";
        d.address = value;
    } else if (mayBeEmpty) {
        // Of the known keys, the four that may be empty are the ones that reach this branch, so
        // the flag serves as the test of the key.
        if (!value.empty() && !IsAddress(value, kMaxNetText))
            return "bad network address";
        (key == "mask"          ? d.mask
         : key == "gateway"     ? d.gateway
         : key == "ipv6address" ? d.ipv6Address
                                : d.ipv6Gateway) = value;
    } else if (key == "port" || key == "httpport") {
        if (!ParseInteger(value, 1, 65535, n))
            return "bad port";
        (key == "port" ? d.port : d.httpPort) = static_cast<uint16_t>(n);
    } else if (key == "dhcp") {
        bool flag = false;
        if (!ParseBool(value, flag))
            return "bad yes/no value";
        d.dhcp = flag;
    } else if (key == "ipv6prefix") {
        if (!ParseInteger(value, 0, 128, n))
            return "bad number";
        d.ipv6Prefix = static_cast<int>(n);
    } else {
        return "unknown setting";
    }
    return nullptr;
}

// Called when a state's section is complete. It checks that the settings come in whole groups and
// derives d.network from them. A section with nothing but a serial passes.
const char *FinishState(DeviceState &d, const std::set<std::string> &seen)
{
    if (!seen.count("serial"))
        return "a required setting is missing";
    // count() on a set is 0 or 1, so the sum tells how many of the three were given. User and hash
    // without "activated" make 2 and are refused.
    const size_t credentials = seen.count("activated") + seen.count("user") + seen.count("passwordhash");
    if (credentials != 0 && credentials != 3)
        return "activated, user and passwordhash go together";
    size_t network = 0;
    for (const char *k : kStateNetworkKeys)
        network += seen.count(k);
    // The size of the array, nine, is computed, so the check follows the list when a key is added.
    if (network != 0 && network != sizeof kStateNetworkKeys / sizeof kStateNetworkKeys[0])
        return "the network settings go together";
    d.network = network != 0;
    return nullptr;
}

// The rules for a state built in memory, applied before it is written. FinishState cannot serve
// there, as it judges by the keys met in a text.
const char *StateError(const DeviceState &d)
{
    if (!IsSerial(d.serial))
        return "bad serial";
    // The flag and the credentials must agree: an inactive state with a user gives false != true
    // and is refused. An active one needs both the user and the hash in good form, not just one of
    // them.
    if (d.activated != (!d.user.empty() || !d.passwordHash.empty()) ||
        (d.activated && (!IsText(d.user, kMaxText) || !IsPasswordHash(d.passwordHash))))
        return "bad activation";
    // Without the flag the network fields are not written, so their content does not matter.
    if (!d.network)
        return nullptr;
    const auto optional = [](const std::string &a) { return a.empty() || IsAddress(a, kMaxNetText); };
    if (!IsAddress(d.address, kMaxAddress) || !optional(d.mask) || !optional(d.gateway) ||
        !optional(d.ipv6Address) || !optional(d.ipv6Gateway) || d.port == 0 || d.httpPort == 0 ||
        d.ipv6Prefix < 0 || d.ipv6Prefix > 128)
        return "bad network settings";
    return nullptr;
}

} // namespace

// The devices are needed as well, because they may name accounts of this cloud. On success error
// is left untouched, here and in the two functions below.
bool ValidateCloud(const CloudTable &cloud, const std::vector<Device> &devices, std::string *error)
{
    if (const char *e = CloudError(cloud, devices))
        return SetError(error, e);
    return true;
}

bool ValidateDevice(const Device &device, std::string *error)
{
    if (const char *e = DeviceError(device))
        return SetError(error, e);
    return true;
}

bool ValidateTable(const std::vector<Device> &devices, std::string *error)
{
    // The single devices come first, and the error names the serial, since devices in memory have
    // no line numbers to point at.
    for (const Device &d : devices)
        if (const char *e = DeviceError(d))
            return SetError(error, "device " + d.serial + ": " + e);
    if (const char *e = TableError(devices))
        return SetError(error, e);
    return true;
}

bool ParseDeviceTable(const char *data, size_t size, std::vector<Device> &out, std::string *error,
                      CloudTable *cloudOut, size_t *droppedOut)
{
    // The outputs are emptied before the first check, so after a failure the caller holds no
    // devices, an empty cloud and a dropped count of 0, not its earlier values. A caller that
    // wants to keep its old table has to parse into separate variables.
    out.clear();
    // The cloud is read and checked even when the caller does not ask for it, so a mistake in an
    // area still fails the table.
    if (cloudOut)
        *cloudOut = CloudTable();
    if (droppedOut)
        *droppedOut = 0;
    // A null pointer with size 0 counts as an empty text and succeeds with no devices.
    if (!data && size != 0)
        return SetError(error, "no data");
    if (size > kMaxFileBytes)
        return SetError(error, "file too large");
    // The size test also keeps a null pointer away from memchr, which may not be given one even
    // for a length of 0.
    if (size != 0 && std::memchr(data, '\0', size) != nullptr)
        return SetError(error, "file holds a zero byte");

    std::vector<Device> devices;
    CloudTable cloud;
    std::set<std::string> cloudSeen;
    Builder current;
    Section section = Section::None;
    int lineNo = 0;
    size_t pos = 0;
    size_t dropped = 0;
    // Closes the open device, if there is one; areas and accounts are checked after the loop and
    // need no closing. The error names the line of "[device]", because a missing setting has no
    // line of its own.
    auto finishDevice = [&]() -> const char * {
        if (section != Section::Device)
            return nullptr;
        if (const char *e = FinishDevice(current)) {
            SetError(error, LineError(current.line, e));
            return e;
        }
        // A device past the limit must still be correct in itself, but it is counted instead of
        // stored. It takes no part in the checks for duplicates or for unknown accounts, which see
        // the stored devices.
        if (devices.size() < kMaxDevices)
            devices.push_back(std::move(current.device));
        else
            ++dropped;
        return nullptr;
    };
    std::string line;
    const char *lineError = nullptr;
    while (NextLine(data, size, pos, lineNo, line, lineError)) {
        if (lineError)
            return SetError(error, LineError(lineNo, lineError));
        // A comment takes a whole line. Further along, the signs belong to the value: "name = Gate
        // #2" keeps its "#2".
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line != "[device]" && line != "[area]" && line != "[account]")
                return SetError(error, LineError(lineNo, "unknown section"));
            // Must run before section changes below, since it acts on the section that is now
            // ending.
            if (finishDevice())
                return false;
            cloudSeen.clear();
            if (line == "[device]") {
                // A fresh builder drops the keys and lists of the device before, whose content may
                // have been moved into devices.
                current = Builder();
                current.line = lineNo;
                section = Section::Device;
            } else if (line == "[area]") {
                // Areas and accounts past their limits fail the text, unlike surplus devices,
                // which are dropped and counted.
                if (cloud.areas.size() >= kMaxCloudAreas)
                    return SetError(error, LineError(lineNo, "too many areas"));
                cloud.areas.emplace_back();
                section = Section::Area;
            } else {
                if (cloud.accounts.size() >= kMaxCloudAccounts)
                    return SetError(error, LineError(lineNo, "too many accounts"));
                cloud.accounts.emplace_back();
                section = Section::Account;
            }
            continue;
        }
        // Splits at the first "=", so a value may hold more of them: "password = a=b" gives the
        // value "a=b".
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return SetError(error, LineError(lineNo, "not a setting"));
        if (section == Section::None)
            return SetError(error, LineError(lineNo, "setting outside a section"));
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        const char *e = section == Section::Device ? ApplySetting(current, key, value)
                                                   : ApplyCloudSetting(section, cloud, cloudSeen, key, value);
        if (e)
            return SetError(error, LineError(lineNo, e));
    }
    // The last device has no header after it, so it is closed here; without this call it would be
    // lost without an error.
    if (finishDevice())
        return false;
    // These rules concern the table as a whole, so the error carries no line number. They run
    // after the loop because a device may name an account that stands further down in the text.
    if (const char *e = TableError(devices))
        return SetError(error, e);
    if (const char *e = CloudError(cloud, devices))
        return SetError(error, e);
    // Nothing can fail from here on, so the caller gets devices, cloud and count together.
    out = std::move(devices);
    if (cloudOut)
        *cloudOut = std::move(cloud);
    if (droppedOut)
        *droppedOut = dropped;
    return true;
}

// An empty string means that the table cannot be written. A table with no devices is no failure
// and gives the heading line. The count of wrong passwords and the lock time are not part of the
// text.
std::string FormatDeviceTable(const std::vector<Device> &devices, const CloudTable &cloud)
{
    if (TableError(devices) || CloudError(cloud, devices))
        return std::string();
    // An active device that has a hash but no password in clear cannot be expressed: the text has
    // no key for the hash, and the parser would refuse the device without a password.
    for (const Device &d : devices)
        if (DeviceError(d) || (d.activated && d.password.empty()))
            return std::string();

    std::string text = "# Simulated device network\n";
    auto put = [&text](const char *key, const std::string &value) {
        text += key;
        text += " = ";
        text += value;
        text += '\n';
    };
    // Leaves out an empty setting, because ApplySetting takes an empty value for an error.
    auto putText = [&put](const char *key, const std::string &value) {
        if (!value.empty())
            put(key, value);
    };
    auto yesNo = [](bool b) { return std::string(b ? "yes" : "no"); };
    auto onOff = [](bool b) { return std::string(b ? "on" : "off"); };
    for (const Device &d : devices) {
        text += "\n[device]\n";
        putText("name", d.name);
        putText("model", d.model);
        putText("firmware", d.firmware);
        put("serial", d.serial);
        put("mac", d.mac);
        put("address", d.address);
        putText("mask", d.mask);
        putText("gateway", d.gateway);
        put("port", std::to_string(d.port));
        put("httpport", std::to_string(d.httpPort));
        // DeviceError above has let just two types through, so what is no recorder is an encoder.
        put("type", d.type == DeviceType::Recorder ? "recorder" : "encoder");
        put("typecode", std::to_string(d.typeCode));
        put("activated", yesNo(d.activated));
        putText("user", d.user);
        putText("password", d.password);
        put("voicechannels", std::to_string(d.voiceChannels));
        // The number and the flag come before the name, in the order in which SplitFields takes
        // them apart. A channel 1 that is enabled and called "Gate, north" becomes "channel = 1,
        // on, Gate, north".
        for (const Channel &c : d.channels)
            put("channel", std::to_string(c.number) + ", " + onOff(c.enabled) + ", " + c.name);
        for (const AlarmOutput &a : d.alarmOutputs)
            put("alarmout", std::to_string(a.number) + ", " + onOff(a.on));
        for (const IpAlarmOutput &a : d.ipAlarmOutputs)
            put("ipalarmout", std::to_string(a.ipDevice) + ", " + std::to_string(a.output) + ", " + onOff(a.on));
        put("clockoffset", std::to_string(d.clockOffset));
        put("online", yesNo(d.online));
        put("cloud", yesNo(d.cloud.enabled));
        put("cloudbound", yesNo(d.cloud.bound));
        putText("domain", d.cloud.domain);
        put("mapping", d.cloud.manualMapping ? "manual" : "auto");
        // Written even at 0, which the parser accepts for this port.
        put("mappingport", std::to_string(d.cloud.mappingPort));
        putText("account", d.cloud.account);
        putText("code", d.cloud.code);
        put("cloudsupport", yesNo(d.cloudSupport));
        put("codemodifiable", yesNo(d.codeModifiable));
        put("dhcp", yesNo(d.dhcp));
        put("dhcpsupport", yesNo(d.dhcpSupport));
        putText("ipv6address", d.ipv6Address);
        putText("ipv6gateway", d.ipv6Gateway);
        put("ipv6prefix", std::to_string(d.ipv6Prefix));
        put("ipv6", d.ipv6 == Ipv6Ability::Changeable ? "changeable" : d.ipv6 == Ipv6Ability::Fixed ? "fixed" : "none");
        put("lockinfo", yesNo(d.lockInfo));
        put("passwordattempts", std::to_string(d.passwordAttempts));
        put("lockminutes", std::to_string(d.lockMinutes));
        putText("starttime", d.startTime);
        put("picture", yesNo(d.picture));
    }
    // Areas and accounts may follow the devices that refer to them, since the parser resolves the
    // names after the last line.
    for (const CloudArea &a : cloud.areas) {
        text += "\n[area]\n";
        put("id", std::to_string(a.id));
        put("name", a.name);
        put("platform", a.platform);
    }
    for (const CloudAccount &a : cloud.accounts) {
        text += "\n[account]\n";
        put("name", a.name);
        put("password", a.password);
        put("area", std::to_string(a.area));
    }
    return text;
}

bool IsPasswordHash(const std::string &text)
{
    // Base64 of 16 and of 32 bytes: 22 characters and "==", 43 and "=", the
    // bits past the bytes zero (the one text of those bytes).
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Checks one Base64 part. chars characters carry 6 bits each: 22 make 132 bits for 128 bits of
    // salt and leave 4 spare, 43 make 258 bits for 256 and leave 2.
    const auto isBase64 = [](const std::string &b64, size_t chars, size_t pad, int spareBits) {
        // The size is compared first, because compare() throws when its start lies past the end of
        // the string.
        if (b64.size() != chars + pad || b64.compare(chars, pad, std::string(pad, '=')) != 0)
            return false;
        for (size_t i = 0; i < chars; ++i) {
            const char *at = std::strchr(kAlphabet, b64[i]);
            // strchr also finds the terminator of the alphabet, so a zero character has to be
            // refused on its own.
            if (!b64[i] || !at)
                return false;
            // In the last character the low spare bits must be zero. With 4 of them, that leaves
            // the values 0, 16, 32 and 48, so a salt ends in A, Q, g or w before its "==".
            if (i + 1 == chars && ((at - kAlphabet) & ((1 << spareBits) - 1)) != 0)
                return false;
        }
        return true;
    };
    const std::string scheme = "pbkdf2-sha256$";
    // compare() stops at the end of a shorter text, which then counts as different, so no test of
    // the length is needed first.
    if (text.compare(0, scheme.size(), scheme) != 0)
        return false;
    // The form is the scheme, the iteration count, the salt and the hash, parted by "$". count,
    // salt and hash are positions: the first is where the number starts, the other two are the
    // separators after it. A further "$" ends up in the last part and fails there, as it is not in
    // the alphabet.
    const size_t count = scheme.size();
    const size_t salt = text.find('$', count);
    if (salt == std::string::npos)
        return false;
    const size_t hash = text.find('$', salt + 1);
    if (hash == std::string::npos)
        return false;
    const std::string iterations = text.substr(count, salt - count);
    int64_t n = 0;
    // ParseInteger would take "+1000" and "01000" as well; they are refused here so that a count
    // has one spelling. The number itself is checked for its range and then dropped.
    return !iterations.empty() && iterations[0] != '0' && iterations[0] != '+' && iterations[0] != '-' &&
           ParseInteger(iterations, 1, 10000000, n) && isBase64(text.substr(salt + 1, hash - salt - 1), 22, 2, 4) &&
           isBase64(text.substr(hash + 1), 43, 1, 2);
}

// Works like ParseDeviceTable, with the same all-or-nothing result, but knows a single kind of
// section and treats too many devices as an error instead of dropping them.
bool ParseDeviceState(const char *data, size_t size, std::vector<DeviceState> &out, std::string *error)
{
    out.clear();
    if (!data && size != 0)
        return SetError(error, "no data");
    if (size > kMaxFileBytes)
        return SetError(error, "file too large");
    if (size != 0 && std::memchr(data, '\0', size) != nullptr)
        return SetError(error, "file holds a zero byte");

    std::vector<DeviceState> states;
    std::set<std::string> serials;
    DeviceState current;
    std::set<std::string> seen;
    int sectionLine = 0; // line of the open "[device]"; 0: none yet
    int lineNo = 0;
    size_t pos = 0;
    // Closes the open section. Line numbers start at 1, so a sectionLine of 0 safely means that no
    // section was opened. Duplicate serials are found here and not on their own line, because the
    // serial is certain to be there once FinishState has passed.
    auto finish = [&]() -> bool {
        if (sectionLine == 0)
            return true;
        const char *e = FinishState(current, seen);
        if (!e && !serials.insert(current.serial).second)
            e = "serial used twice";
        if (e)
            return SetError(error, LineError(sectionLine, e));
        states.push_back(std::move(current));
        return true;
    };
    std::string line;
    const char *lineError = nullptr;
    while (NextLine(data, size, pos, lineNo, line, lineError)) {
        if (lineError)
            return SetError(error, LineError(lineNo, lineError));
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line != "[device]")
                return SetError(error, LineError(lineNo, "unknown section"));
            if (!finish())
                return false;
            // Comes after finish(), so that the section just closed is counted before another one
            // is opened.
            if (states.size() >= kMaxDevices)
                return SetError(error, LineError(lineNo, "too many devices"));
            // current was moved from in finish(), and seen still holds the keys of the section
            // before; both must start empty.
            current = DeviceState();
            seen.clear();
            sectionLine = lineNo;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return SetError(error, LineError(lineNo, "not a setting"));
        if (sectionLine == 0)
            return SetError(error, LineError(lineNo, "setting outside a section"));
        const std::string key = Trim(line.substr(0, eq));
        if (const char *e = ApplyStateSetting(current, seen, key, Trim(line.substr(eq + 1))))
            return SetError(error, LineError(lineNo, e));
    }
    // Closes the last section, which no header follows.
    if (!finish())
        return false;
    out = std::move(states);
    return true;
}

// As with the table, an empty string means that nothing could be written: too many states, a
// broken one or a serial used twice. An empty list is valid and gives the heading line alone.
std::string FormatDeviceState(const std::vector<DeviceState> &states)
{
    if (states.size() > kMaxDevices)
        return std::string();
    std::set<std::string> serials;
    for (const DeviceState &d : states)
        if (StateError(d) || !serials.insert(d.serial).second)
            return std::string();

    std::string text = "# What the program changed on the simulated devices, over DeviceSim.ini.\n";
    // An empty value is written as "mask =", without a blank at the end of the line. Trim gives
    // the parser an empty string for it.
    auto put = [&text](const char *key, const std::string &value) {
        text += key;
        text += value.empty() ? " =" : " = ";
        text += value;
        text += '\n';
    };
    for (const DeviceState &d : states) {
        text += "\n[device]\n";
        put("serial", d.serial);
        // The three go out together, as FinishState accepts all of them or none. An inactive state
        // writes no "activated = no", which the parser would refuse.
        if (d.activated) {
            put("activated", "yes");
            put("user", d.user);
            put("passwordhash", d.passwordHash);
        }
        // All nine keys of kStateNetworkKeys have to appear, the empty ones too, or FinishState
        // refuses the section when it is read back.
        if (d.network) {
            put("address", d.address);
            put("mask", d.mask);
            put("gateway", d.gateway);
            put("port", std::to_string(d.port));
            put("httpport", std::to_string(d.httpPort));
            put("dhcp", d.dhcp ? "yes" : "no");
            put("ipv6address", d.ipv6Address);
            put("ipv6gateway", d.ipv6Gateway);
            put("ipv6prefix", std::to_string(d.ipv6Prefix));
        }
    }
    return text;
}

} // namespace DeviceSim
