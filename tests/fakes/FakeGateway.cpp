/*
 * Runs a scripted gateway on the loopback address for tests. One server thread waits with epoll,
 * accepts connections, cuts their bytes into frames with a 16-byte header, parses the XML inside,
 * records each frame and sends an answer. The answer is a queued one-off reply if there is one,
 * else a test's handler, else a default built from the configuration. Test threads share the
 * records, replies, configuration and pushes with it under m_mutex, while the connection table
 * belongs to the server thread and has no lock. Pushes and the stop signal reach that thread
 * through a wake pipe.
 */
#include "FakeGateway.h"
#include "LoopbackListener.h"
#include "FakeGatewayText.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace fakes {

namespace {

// 64 MiB, or 67108864 bytes. Serve compares the announced length with it before waiting for the
// body, so a wild length ends the connection instead of growing its buffer.
const uint32_t kMaxFrame = 64u << 20;

void IgnoreStructured(void *, xmlErrorPtr) {}
void IgnoreGeneric(void *, const char *, ...) {}

} // namespace

// A request parsed with libxml2 (no network, no entities, diagnostics
// dropped). The declaration is cut off first: one of the client's
// declarations lacks the blank libxml2 insists on.
class ParsedXml
{
public:
    // The handlers are set for every parse because libxml2, when built with threads, keeps them
    // per thread, and parsing happens on the server thread as well as on any test thread that
    // reads values from a recorded frame.
    explicit ParsedXml(const std::string &text)
    {
        xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
        xmlSetGenericErrorFunc(nullptr, IgnoreGeneric);
        size_t start = 0;
        if (text.compare(0, 5, "<?xml") == 0) {
            size_t end = text.find("?>");
            // Without a closing ?> the whole text is skipped, which leaves nothing to parse; the
            // document stays null and every lookup comes back empty.
            start = end == std::string::npos ? text.size() : end + 2;
        }
        m_doc = xmlReadMemory(text.data() + start, static_cast<int>(text.size() - start), "request.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }
    ~ParsedXml()
    {
        if (m_doc)
            xmlFreeDoc(m_doc);
    }
    ParsedXml(const ParsedXml &) = delete;
    ParsedXml &operator=(const ParsedXml &) = delete;

    // Null when the text did not parse. Child, FindIn and Content accept null, so lookups can be
    // chained without a test at each step.
    xmlNodePtr Root() const { return m_doc ? xmlDocGetRootElement(m_doc) : nullptr; }

    // Compares direct children only and returns the first match. Use it where the same element
    // name also occurs at another depth.
    static xmlNodePtr Child(xmlNodePtr parent, const char *name)
    {
        for (xmlNodePtr n = parent ? parent->children : nullptr; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(n->name), name) == 0)
                return n;
        }
        return nullptr;
    }

    // Searches depth first through this node, its subtree and its following siblings, so the first
    // match in document order wins. The node passed in can itself be the result.
    static xmlNodePtr FindIn(xmlNodePtr node, const char *name)
    {
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            if (std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0)
                return node;
            if (xmlNodePtr found = FindIn(node->children, name))
                return found;
        }
        return nullptr;
    }

    xmlNodePtr Find(const char *name) const { return FindIn(Root(), name); }

    // Copies the text of the node and everything below it. libxml2 hands out an allocated string
    // that must go back through xmlFree. A missing element and an empty one both give an empty
    // string; GatewayFrame::Has tells them apart.
    static std::string Content(xmlNodePtr node)
    {
        if (!node)
            return std::string();
        xmlChar *c = xmlNodeGetContent(node);
        std::string out = c ? reinterpret_cast<const char *>(c) : "";
        xmlFree(c);
        return out;
    }

    std::string Value(const char *name) const { return Content(Find(name)); }

    // The command sits at Message/Pack/Command, or one level deeper when the pack holds a
    // PPVSPMessage. The path is walked step by step because a Params block can carry a Command of
    // its own. Any other shape gives an empty string, which Default treats as text to echo.
    std::string Command() const
    {
        xmlNodePtr root = Root();
        if (!root || std::strcmp(reinterpret_cast<const char *>(root->name), "Message") != 0)
            return std::string();
        xmlNodePtr pack = Child(root, "Pack");
        if (xmlNodePtr ppvsp = Child(pack, "PPVSPMessage"))
            return Content(Child(ppvsp, "Command"));
        return Content(Child(pack, "Command"));
    }

private:
    xmlDocPtr m_doc = nullptr;
};

namespace {

// Writes four bytes, highest first, as the frame header and the capture block need them. The
// string must already reach to at + 4.
void PutU32(std::string &out, size_t at, uint32_t v)
{
    out[at] = static_cast<char>(v >> 24);
    out[at + 1] = static_cast<char>(v >> 16);
    out[at + 2] = static_cast<char>(v >> 8);
    out[at + 3] = static_cast<char>(v);
}

uint32_t GetU32(const std::string &in, size_t at)
{
    // Read as unsigned, since a plain char of 0x80 or more could be negative and would spoil the
    // higher bits when widened. The bytes 00 01 00 10 give 65552.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(in.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The sockets do not block, so a full send buffer shows as EAGAIN and the rest is sent once poll
// reports room. Each wait lasts at most 5 seconds, during which the single server thread serves
// nobody else. On false, part of the bytes may already be out. MSG_NOSIGNAL turns a vanished peer
// into an error return instead of SIGPIPE.
bool SendAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Returns a pointer into the configuration, or null. It stays valid because Answer holds its
// shared snapshot until the reply is built. With duplicate codes the first device wins.
const FakeDevice *DeviceByCode(const GatewayConfig &c, const std::string &code)
{
    for (const FakeDevice &d : c.devices) {
        if (d.indexCode == code)
            return &d;
    }
    return nullptr;
}

// The camera and its device.
bool CameraByCode(const GatewayConfig &c, const std::string &code, const FakeDevice **device,
                  const FakeChannel **channel)
{
    // On a miss both outputs are left untouched, so callers start them at null and may test those
    // instead of the result.
    for (const FakeDevice &d : c.devices) {
        for (const FakeChannel &ch : d.channels) {
            if (ch.indexCode == code) {
                *device = &d;
                *channel = &ch;
                return true;
            }
        }
    }
    return false;
}

// The version put into device replies also decides the form of the password: "2.0" or lower gives
// plain text, "3.0" the encrypted form. A version that does not start with a number counts as 0
// and gives plain text.
std::string PasswordFor(const GatewayConfig &c, const std::string &plain)
{
    if (std::atof(c.infoVersion.c_str()) > 2.0)
        return FakeGateway::EncryptPassword(plain, c.passwordKey, c.passwordIv);
    return plain;
}

std::string NotFound(const std::string &command, const std::string &version = "3.0")
{
    return FakeGateway::TgwReply(command, 404, "Not Found", "", version);
}

} // namespace

// ---------------------------------------------------------------- frames and replies

std::string GatewayFrame::Text() const
{
    // Frames carry a NUL after their XML; the text ends at the first one. Without a NUL, find
    // returns npos and substr takes the whole body.
    return body.substr(0, body.find('\0'));
}

std::string GatewayFrame::Value(const std::string &name) const
{
    // Each call parses the text again, and the temporary document lives until the value has been
    // copied out.
    return ParsedXml(Text()).Value(name.c_str());
}

bool GatewayFrame::Has(const std::string &name) const
{
    return ParsedXml(Text()).Find(name.c_str()) != nullptr;
}

std::vector<std::string> GatewayFrame::Children(const std::string &name) const
{
    // The document needs a name here because the nodes walked below belong to it and are freed
    // with it. Names come out in document order with repeats kept; a missing parent gives an empty
    // list.
    const ParsedXml xml(Text());
    std::vector<std::string> out;
    xmlNodePtr parent = xml.Find(name.c_str());
    for (xmlNodePtr n = parent ? parent->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE)
            out.push_back(reinterpret_cast<const char *>(n->name));
    }
    return out;
}

// The XML is stored without header or NUL; Serve adds both and copies the request's sequence
// number into the frame.
GatewayReply GatewayReply::Body(const std::string &xml, uint16_t type)
{
    GatewayReply r;
    r.kind = Xml;
    r.bytes = xml;
    r.type = type;
    return r;
}

// These bytes go out exactly as given, with no header added, so a test can send a broken or
// partial frame. With closeAfter the server then ends the connection.
GatewayReply GatewayReply::Bytes(const std::string &raw, bool closeAfter)
{
    GatewayReply r;
    r.kind = Raw;
    r.bytes = raw;
    r.closeAfter = closeAfter;
    return r;
}

GatewayReply GatewayReply::None()
{
    return GatewayReply();
}

GatewayReply GatewayReply::Close()
{
    GatewayReply r;
    r.kind = CloseConnection;
    return r;
}

// The params are inserted as ready-made markup and must be well formed on their own. The command
// is echoed as WhichCommand, unlike in MediaReply, where the reply names a command of its own.
std::string FakeGateway::TgwReply(const std::string &command, int status, const std::string &description,
                                  const std::string &params, const std::string &version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Message>\r\n<Pack type=\"TGW\">\r\n" + El("Version", version) +
           El("WhichCommand", command) + El("Status", status) + El("Description", description) + "<Params>\r\n" +
           params + "</Params>\r\n</Pack>\r\n</Message>\r\n";
}

// Differs from TgwReply in the extra PPVSPMessage level around the fields and in the fixed version
// 0.1.
std::string FakeGateway::PpvspReply(const std::string &command, int status, const std::string &description,
                                    const std::string &params)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Message>\r\n<Pack type=\"PPVSP\">\r\n<PPVSPMessage>\r\n" +
           El("Version", "0.1") + El("WhichCommand", command) + El("Status", status) +
           El("Description", description) + "<Params>\r\n" + params + "</Params>\r\n</PPVSPMessage>\r\n</Pack>\r\n"
           "</Message>\r\n";
}

// Here the status is an attribute and the description the text of Result, which is why it is
// escaped. The inner part goes in as markup, unescaped.
std::string FakeGateway::MediaReply(const std::string &command, int resultId, const std::string &description,
                                    const std::string &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Message>\r\n<Pack type=\"NVP\">\r\n" + El("Command", command) +
           "<Result id=\"" + std::to_string(resultId) + "\">" + Escape(description) + "</Result>\r\n" + inner +
           "</Pack>\r\n</Message>\r\n";
}

// Builds the header Serve reads: magic in bytes 0 to 3, total length in 4 to 7, sequence in 8 to
// 11, a mark of 1 in byte 12, zero in 13 and the type in 14 and 15, numbers highest byte first. A
// magic shorter than four characters leaves zero bytes and a longer one is cut.
std::string FakeGateway::Frame(const std::string &body, uint32_t total, const std::string &magic, uint32_t sequence,
                               uint16_t type)
{
    std::string out(16, '\0');
    std::memcpy(&out[0], magic.data(), magic.size() < 4 ? magic.size() : 4);
    // The length covers the header too, so a body of 84 bytes is announced as 100. A total other
    // than 0 is sent unchanged and may contradict the body.
    PutU32(out, 4, total ? total : static_cast<uint32_t>(16 + body.size()));
    PutU32(out, 8, sequence);
    out[12] = 1;
    out[14] = static_cast<char>(type >> 8);
    out[15] = static_cast<char>(type);
    return out + body;
}

// The picture starts at offset 72, after the status at 0 and the announced size at 68; the bytes
// between stay zero. The announced size is a separate argument, so it need not match the picture.
std::string FakeGateway::CaptureBlock(uint32_t status, uint32_t announced, const std::string &picture)
{
    std::string out(72, '\0');
    PutU32(out, 0, status);
    PutU32(out, 68, announced);
    return out + picture;
}

// AES-128 in CFB mode, then base64 on one line. CFB adds no padding, so the ciphertext is as long
// as the password: 5 characters give 5 bytes and 8 base64 characters. Key and IV must each be 16
// bytes.
std::string FakeGateway::EncryptPassword(const std::string &plain, const unsigned char key[16],
                                         const unsigned char iv[16])
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    std::string cipher(plain.size() + 16, '\0');
    int n = 0;
    int f = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cfb128(), nullptr, key, iv);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(&cipher[0]), &n,
                      reinterpret_cast<const unsigned char *>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(&cipher[0]) + n, &f);
    EVP_CIPHER_CTX_free(ctx);
    cipher.resize(static_cast<size_t>(n + f));
    // EVP_EncodeBlock also writes a closing NUL, so the buffer is larger than the text. For 5
    // bytes it holds 5 * 4 / 3 + 8 = 14, of which 8 characters and the NUL are used; the resize
    // then cuts it to 8.
    std::string text(cipher.size() * 4 / 3 + 8, '\0');
    int t = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&text[0]),
                            reinterpret_cast<const unsigned char *>(cipher.data()), static_cast<int>(cipher.size()));
    text.resize(static_cast<size_t>(t));
    return text;
}

// ---------------------------------------------------------------- default answers

GatewayReply FakeGateway::Default(const GatewayFrame &frame, const ParsedXml &req, const GatewayConfig &c)
{
    const std::string &cmd = frame.command;
    // Finds the first element of that name at any depth, so the handlers below need no path. With
    // number, a missing or non-numeric element counts as 0.
    auto value = [&](const char *name) { return req.Value(name); };
    auto number = [&](const char *name) { return std::atoi(value(name).c_str()); };
    auto tgw = [&](const std::string &params, const std::string &version = "3.0") {
        return GatewayReply::Body(TgwReply(cmd, 200, "OK", params, version));
    };

    if (cmd.empty())
        return GatewayReply::Body(frame.Text()); // passed through
    // The long-connection commands get the first say; the chain below runs only when that call
    // returns false.
    GatewayReply longReply;
    if (LongConnectionDefault(frame, c, &longReply))
        return longReply;
    if (cmd == "CLIENT_LOGIN") {
        // Both fields must match exactly. Nothing is remembered about a login, so the other
        // commands are answered with or without one.
        if (value("LoginUserName") != c.user || value("LoginPassword") != c.password)
            return GatewayReply::Body(TgwReply(cmd, 401, "Unauthorized", ""));
        return tgw(El("VtduIp", c.vtduIp) + El("VtduPort", c.vtduPort));
    }
    if (cmd == "CLIENT_LOGOUT")
        return tgw("");
    if (cmd == "GET_ALL_GROUP") {
        std::string params;
        for (const FakeGroup &g : c.groups)
            params += "<Group>\r\n" + El("GroupId", g.id) + El("GroupName", g.name) + "</Group>\r\n";
        return tgw(params);
    }
    if (cmd == "GET_GROUP_INFO") {
        for (const FakeGroup &g : c.groups) {
            if (g.id == value("GroupIndexcode"))
                return tgw("<Group>\r\n" + El("GroupId", g.id) + El("GroupName", g.name) + "</Group>\r\n");
        }
        return GatewayReply::Body(NotFound(cmd));
    }
    if (cmd == "GET_ALL_DEVICE") {
        // Pages count from 0, and a page size that is missing or not positive becomes 500. With
        // 1001 devices and a size of 500 the total is (1001 + 499) / 500 = 3, and page 2 holds
        // just the device at index 1000.
        const int pageSize = number("PageSize") > 0 ? number("PageSize") : 500;
        const int page = number("ReqPage");
        const int count = static_cast<int>(c.devices.size());
        // A configured total of 0 or more replaces the announced page count alone; the devices
        // listed on a page still follow the real list.
        const int total = c.totalPage >= 0 ? c.totalPage : (count + pageSize - 1) / pageSize;
        std::string params = El("TotalPage", total) + El("CurrrentPage", page);
        for (int i = page * pageSize; i < count && i < (page + 1) * pageSize; ++i)
            params += El("DevIndexCode", c.devices[static_cast<size_t>(i)].indexCode);
        return tgw(params);
    }
    if (cmd == "GET_DEVICE_INFO") {
        const FakeDevice *d = DeviceByCode(c, value("DevIndexCode"));
        // A device marked failInfo is still listed by GET_ALL_DEVICE but answered here as if
        // unknown, which lets a test fail one device among several.
        if (!d || d->failInfo)
            return GatewayReply::Body(NotFound(cmd, c.infoVersion));
        std::string params = El("DevId", d->devId) + El("DevIndexCode", d->indexCode) + El("DevType", d->type) +
                             El("DevName", d->name) + El("DevAddr", d->addr) + El("DevPort", d->port) +
                             El("UserName", d->user) + El("PassWord", PasswordFor(c, d->password)) +
                             El("GroupId", d->groupId) + El("RegType", d->regType) + El("VoiceType", d->voiceType) +
                             El("Multicast", d->multicast);
        for (const FakeChannel &ch : d->channels) {
            params += "<ChanInfo>\r\n" + El("ChanNum", ch.num) + El("ChanName", ch.name) +
                      El("StreamTransform", ch.streamTransform) + El("SgwTransmitStream", ch.sgwTransmitStream) +
                      El("ChanIndexCode", ch.indexCode) + "</ChanInfo>\r\n";
        }
        // Sent under infoVersion, the same setting PasswordFor used above, so the version a client
        // reads agrees with the form of the password.
        return tgw(params, c.infoVersion);
    }
    // Both requests find the camera by its code. The first describes the channel and names its
    // device and group; the second gives the full device with its login and the one channel inside
    // it.
    if (cmd == "GET_CAMERA_INFO" || cmd == "GET_CAMERA_DEVICE_INFO") {
        const FakeDevice *d = nullptr;
        const FakeChannel *ch = nullptr;
        if (!CameraByCode(c, value("CamIndexcode"), &d, &ch))
            return GatewayReply::Body(NotFound(cmd, c.infoVersion));
        if (cmd == "GET_CAMERA_INFO") {
            return tgw("<ChanInfo>\r\n" + El("ChanNum", ch->num) + El("ChanName", ch->name) +
                       El("StreamTransform", ch->streamTransform) + El("SgwTransmitStream", ch->sgwTransmitStream) +
                       El("ChanIndexCode", ch->indexCode) + El("DevIndexCode", d->indexCode) +
                       El("GroupIndexCode", d->groupId) + "</ChanInfo>\r\n");
        }
        return tgw(El("DevId", d->devId) + El("DevIndexcode", d->indexCode) + El("DevType", d->type) +
                       El("DevName", d->name) + El("DevAddr", d->addr) + El("DevPort", d->port) +
                       El("DevUserName", d->user) + El("DevPassword", PasswordFor(c, d->password)) +
                       El("GroupId", d->groupId) + El("RegType", d->regType) + "<ChanInfo>\r\n" +
                       El("ChanNum", ch->num) + El("ChanName", ch->name) + El("StreamTransform", ch->streamTransform) +
                       El("SgwTransmitStream", ch->sgwTransmitStream) + El("ChanIndexCode", ch->indexCode) +
                       El("StreamTransType", ch->streamTransType) + "</ChanInfo>\r\n",
                   c.infoVersion);
    }
    if (cmd == "QUERY_CAMERA_STATUS" || cmd == "QUERY_DEVICE_STATUS") {
        const FakeDevice *d = nullptr;
        const FakeChannel *ch = nullptr;
        if (cmd == "QUERY_CAMERA_STATUS")
            CameraByCode(c, value("CameraIndexCode"), &d, &ch);
        else
            d = DeviceByCode(c, value("DevIndexCode"));
        // A camera has no state of its own here and reports its device's. An unknown code leaves d
        // null on either path, so one test covers both commands.
        if (!d)
            return GatewayReply::Body(NotFound(cmd));
        return tgw(El("Network", d->network));
    }
    if (cmd == "GET_ABATCH_DEVSTATUS_REQ") {
        std::string items;
        const std::string list = value("DevIndexCode");
        size_t start = 0;
        // Each pass takes the code that ends at the next comma: "a,b," has commas at 1 and 3 and
        // gives the items a and b. An unknown code still gets an item, with status 0.
        for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
            const std::string code = list.substr(start, comma - start);
            const FakeDevice *d = DeviceByCode(c, code);
            items += "<Item indexCode=\"" + Escape(code) + "\" status=\"" + std::to_string(d ? d->network : 0) +
                     "\"/>\r\n";
        }
        return GatewayReply::Body(MediaReply("GET_ABATCH_DEVSTATUS_RSP", 200, "OK", items));
    }
    if (cmd == "PLAY_STREAM_REQ") // the session number: the connection's
        return GatewayReply::Body(MediaReply("PLAY_STREAM_RSP", 200, "OK", El("Session", frame.connection)));
    if (cmd == "STOP_STREAM_REQ")
        return GatewayReply::Body(MediaReply("STOP_STREAM_RSP", 200, "OK", ""));
    if (cmd == "QUERY_DEVICE_WORK_STATUS" || cmd == "QUERY_DEVICE_WORK_STATUS_EX") {
        return tgw("<WorkStatus>\r\n" + El("DevIndexCode", value("DevIndexCode")) + El("RunStatus", 0) +
                       "</WorkStatus>\r\n",
                   "0.1");
    }
    if (cmd == "QUERY_DEVICE_ABILITY")
        return tgw("<Ability>\r\n" + El("ResType", number("ResType")) + "</Ability>\r\n", "0.1");
    if (cmd == "PTZ_CONTROL") {
        // The pack has a Command too, and a search by name would find that one first, so the inner
        // command is read as a direct child of Params.
        xmlNodePtr params = ParsedXml::FindIn(req.Root(), "Params");
        if (ParsedXml::Content(ParsedXml::Child(params, "Command")) != "104")
            return tgw("", "0.1");
        std::string out = El("ChanIndexCode", ParsedXml::Content(ParsedXml::Child(params, "ChanIndexCode"))) +
                          El("CruiseRoute", ParsedXml::Content(ParsedXml::Child(params, "CruiseRoute"))) +
                          El("CruisePtNum", static_cast<int>(c.cruisePoints.size() / 3));
        // The points are a flat list of triples: preset, dwell time, speed. An incomplete triple
        // at the end is dropped here and in the count above; 7 numbers give 7 / 3 = 2 points, from
        // indexes 0 and 3.
        for (size_t i = 0; i + 2 < c.cruisePoints.size(); i += 3) {
            out += "<PointParam>\r\n" + El("PresetIndex", c.cruisePoints[i]) + El("DwellTime", c.cruisePoints[i + 1]) +
                   El("Speed", c.cruisePoints[i + 2]) + "</PointParam>\r\n";
        }
        return tgw(out, "0.1");
    }
    if (cmd == "GETDEVICECONFIG") {
        // The block is looked up by the text of ConfigCmd, not as a number, and is inserted as
        // markup without escaping.
        auto it = c.configBlocks.find(value("ConfigCmd"));
        if (it == c.configBlocks.end())
            return GatewayReply::Body(PpvspReply(cmd, 404, "Not Found", ""));
        return GatewayReply::Body(PpvspReply(cmd, 200, "OK", "<ConfigXML>\r\n" + it->second + "\r\n</ConfigXML>\r\n"));
    }
    if (cmd == "GETIMAGEPARAM") {
        return GatewayReply::Body(PpvspReply(cmd, 200, "OK",
                                             El("Hue", c.image[0]) + El("Contrast", c.image[1]) +
                                                 El("Bright", c.image[2]) + El("Saturation", c.image[3])));
    }
    // Accepted without changing the configuration, so a later read returns the old values. A test
    // checks what was sent through the recorded frames.
    if (cmd == "SETDEVICECONFIG" || cmd == "SETIMAGEPARAM")
        return GatewayReply::Body(PpvspReply(cmd, 200, "OK", ""));
    if (cmd == "EVENT_SUBINFO" || cmd == "EVENT_DESUBINFO" || cmd == "GPS_SUBINFO" || cmd == "GPS_DESUBINFO" ||
        cmd == "SET_DEVTIME_REQ")
        return tgw("", "0.1");
    if (cmd == "CAPTUREPICTURE_REQ") {
        return GatewayReply::Body(
            CaptureBlock(200, static_cast<uint32_t>(c.picture.size()), c.picture)); // framed with a NUL after it
    }
    if (cmd == "CAPTUREPIC_TOSERVER_REQ") {
        return GatewayReply::Body(MediaReply("CAPTUREPIC_TOSERVER_RSP", 200, "OK",
                                             "<Params>\r\n" + El("PicUrl", value("PicServerUrl") + "/1.jpg") +
                                                 "</Params>\r\n"));
    }
    if (cmd == "SET_ALARMOUT_REQ")
        return GatewayReply::Body(MediaReply("SET_ALARMOUT_RSP", 200, "OK", ""));
    if (cmd == "GET_ALARMOUT_REQ") {
        // An output that was not configured reads as 0 instead of failing.
        auto it = c.alarmOut.find(number("IoIndex"));
        return GatewayReply::Body(MediaReply("GET_ALARMOUT_RSP", 200, "OK",
                                             "<Params>\r\n" + El("Status", it == c.alarmOut.end() ? 0 : it->second) +
                                                 "</Params>\r\n"));
    }
    // Commands the chain does not know get a definite 400, so a client waiting for an answer is
    // not left hanging.
    return GatewayReply::Body(TgwReply(cmd, 400, "Unsupported", ""));
}

// ---------------------------------------------------------------- server

namespace {

// Level-triggered, as EPOLLET is not set: bytes left unread are reported again by the next wait.
// Serve relies on this when it stops after a short read.
bool Watch(int epoll, int fd)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

} // namespace

FakeGateway::FakeGateway()
{
    // On failure no thread is started, and the destructor copes with whichever descriptors were
    // opened.
    if (!ListenOnLoopback(SOCK_NONBLOCK, 1024, &m_listen, &m_port, m_wake))
        return;
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0 || !Watch(m_epoll, m_wake[0]) || !Watch(m_epoll, m_listen)) {
        ::close(m_listen);
        // Marked as closed so that the destructor does not close the same number a second time.
        m_listen = -1; // not Ok()
        return;
    }
    // Started last, because Run uses the epoll descriptor, the listener and the wake pipe from its
    // first pass.
    m_thread = std::thread([this] { Run(); });
}

FakeGateway::~FakeGateway()
{
    // Not joinable when the constructor gave up early. Otherwise the thread must have ended before
    // the descriptors and m_conns are touched, since it uses both without a lock. Connections
    // still open are closed below without a Close event.
    if (m_thread.joinable()) {
        char c = 'q';
        if (::write(m_wake[1], &c, 1) != 1) {
        }
        m_thread.join();
    }
    for (auto &entry : m_conns)
        ::close(entry.first);
    if (m_listen >= 0)
        ::close(m_listen);
    if (m_epoll >= 0)
        ::close(m_epoll);
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void FakeGateway::Configure(const std::function<void(GatewayConfig &)> &change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The change is made on a copy that then replaces the old configuration, so an answer being
    // built keeps a consistent snapshot. The callback runs under the lock and must not call back
    // into a gateway method that takes it.
    auto config = std::make_shared<GatewayConfig>(*m_config);
    change(*config);
    m_config = std::move(config);
}

// Replies for the same command queue up and are used in order, one per request. While any are left
// they win over a handler set with On.
void FakeGateway::Once(const std::string &command, GatewayReply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_once[command].push_back(std::move(reply));
}

// Replaces an earlier handler for the command. It runs on the server thread, so one that blocks
// stops all connections.
void FakeGateway::On(const std::string &command, std::function<GatewayReply(const GatewayFrame &)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers[command] = std::move(handler);
}

std::vector<GatewayFrame> FakeGateway::Frames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::vector<GatewayFrame> FakeGateway::Frames(const std::string &command)
{
    std::vector<GatewayFrame> out;
    // Moving out is fine here: Frames returned a private copy, which the loop keeps alive until it
    // ends.
    for (GatewayFrame &f : Frames()) {
        if (f.command == command)
            out.push_back(std::move(f));
    }
    return out;
}

std::vector<GatewayEvent> FakeGateway::Events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void FakeGateway::ClearRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
    m_events.clear();
}

// The condition is checked once before waiting, so events already recorded count. At the timeout
// its last result is returned. It runs with the lock held and must not call Events or other
// methods that lock.
bool FakeGateway::WaitForEvents(const std::function<bool(const std::vector<GatewayEvent> &)> &pred, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_events); });
}

// Returns at once when the close is already on record. If ClearRecords has dropped that event, the
// wait runs into its timeout, as connection ids are not used twice.
bool FakeGateway::WaitForClose(int connection, int timeoutMs)
{
    return WaitForEvents(
        [connection](const std::vector<GatewayEvent> &events) {
            for (const GatewayEvent &e : events) {
                if (e.kind == GatewayEvent::Close && e.connection == connection)
                    return true;
            }
            return false;
        },
        timeoutMs);
}

void FakeGateway::Push(int connection, const std::string &bytes)
{
    Push(connection, std::make_shared<const std::string>(bytes));
}

// Queues the bytes and returns before they are sent. They go out as given, without a frame header.
// Called from a handler, they follow that handler's own answer, because the server thread is still
// busy with the request.
void FakeGateway::Push(int connection, std::shared_ptr<const std::string> bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pushes.emplace_back(connection, std::move(bytes));
    }
    // Written after the entry is queued; a byte sent earlier could wake the server thread while
    // the list is still empty.
    char c = 'p';
    if (::write(m_wake[1], &c, 1) != 1) {
    }
}

// The newest connection on record, even if it has closed since. Gives 0 when no Open event is
// there, which is also the case after ClearRecords.
int FakeGateway::LastConnection()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
        if (it->kind == GatewayEvent::Open)
            return it->connection;
    }
    return 0;
}

void FakeGateway::SendPushes()
{
    std::vector<std::pair<int, std::shared_ptr<const std::string>>> pushes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is taken over in one step so that sending happens without the lock; SendAll can
        // wait for seconds, and test threads need the lock meanwhile.
        pushes.swap(m_pushes);
    }
    for (const auto &push : pushes) {
        // The table is keyed by descriptor, so the id is searched for. A push to a connection that
        // no longer exists is dropped silently.
        for (const auto &entry : m_conns) {
            if (entry.second.id == push.first)
                SendAll(entry.first, *push.second); // a client gone meanwhile shows at the next poll
        }
    }
}

void FakeGateway::Record(const GatewayEvent &event, const GatewayFrame *frame)
{
    {
        // Event and frame are added under one lock, so a test woken by a Frame event will find the
        // frame in Frames.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        if (frame)
            m_frames.push_back(*frame);
    }
    m_cv.notify_all();
}

void FakeGateway::CloseConn(int fd, bool byServer)
{
    // The id is needed for the event, so the entry is erased last. The event is recorded just
    // before the descriptor is closed.
    auto it = m_conns.find(fd);
    if (it == m_conns.end())
        return;
    Record(GatewayEvent{GatewayEvent::Close, it->second.id, byServer});
    ::close(fd); // which also takes it out of the wait
    m_conns.erase(it);
}

void FakeGateway::Accept()
{
    // Takes connections until accept4 fails, normally because none are waiting. After another
    // error the listener is still watched, and the next wait reports whatever remains.
    for (;;) {
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (!Watch(m_epoll, fd)) {
            ::close(fd);
            continue;
        }
        // Ids come from a counter instead of the descriptor, which the system reuses after a
        // close; a recorded id therefore keeps meaning one connection.
        const int id = m_nextId++;
        m_conns[fd] = Conn{id, std::string()};
        Record(GatewayEvent{GatewayEvent::Open, id, false});
    }
}

// Chooses under the lock but runs the handler and Default after releasing it, so a handler may
// itself call Push, Once or Frames. The handler is copied, so a later On does not affect the call
// in progress.
GatewayReply FakeGateway::Answer(const GatewayFrame &frame, const ParsedXml &request)
{
    std::function<GatewayReply(const GatewayFrame &)> handler;
    std::shared_ptr<const GatewayConfig> config;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto once = m_once.find(frame.command);
        if (once != m_once.end() && !once->second.empty()) {
            GatewayReply reply = std::move(once->second.front());
            once->second.pop_front();
            return reply;
        }
        auto h = m_handlers.find(frame.command);
        if (h != m_handlers.end())
            handler = h->second;
        else
            config = m_config;
    }
    if (handler)
        return handler(frame);
    return Default(frame, request, *config);
}

// Reads what has arrived, then answers every complete frame in order. An unfinished frame stays in
// conn.in for the next call. The result tells Run whether to keep the connection and, if not,
// which side ended it.
FakeGateway::Outcome FakeGateway::Serve(int fd, Conn &conn)
{
    char buf[65536];
    bool closed = false; // the frames that came before the close are still taken
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n > 0) {
            conn.in.append(buf, static_cast<size_t>(n));
            // A short read took all there was; the wait reports the rest.
            if (static_cast<size_t>(n) < sizeof(buf))
                break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0 && errno == EINTR)
            continue;
        closed = true; // or an error on its side
        break;
    }
    // One read can bring several frames or part of one. With 50 bytes buffered and a total of 120,
    // the loop stops at the length check and the next call goes on from the same header.
    while (conn.in.size() >= 16) {
        GatewayFrame frame;
        frame.connection = conn.id;
        frame.magic = conn.in.substr(0, 4);
        frame.total = GetU32(conn.in, 4);
        frame.sequence = GetU32(conn.in, 8);
        frame.mark = static_cast<uint8_t>(conn.in[12]);
        frame.reserved = static_cast<uint8_t>(conn.in[13]);
        frame.type = static_cast<uint16_t>((uint8_t(conn.in[14]) << 8) | uint8_t(conn.in[15]));
        // A total below 16 must be caught here, as total - 16 is unsigned and would wrap to a huge
        // length further down. The bad frame is recorded with whatever bytes came after its header
        // and an empty command.
        if (frame.magic != "NVP$" || frame.total < 16 || frame.total > kMaxFrame) {
            frame.body = conn.in.substr(16);
            Record(GatewayEvent{GatewayEvent::Frame, conn.id, false}, &frame);
            return ServerCloses;
        }
        if (conn.in.size() < frame.total)
            break;
        frame.body = conn.in.substr(16, frame.total - 16);
        conn.in.erase(0, frame.total);
        const ParsedXml request(frame.Text());
        frame.command = request.Command();
        // Recorded before the answer is chosen, so a test may see the request before the reply has
        // gone out, and a handler already finds its own request among the frames.
        Record(GatewayEvent{GatewayEvent::Frame, conn.id, false}, &frame);

        // Raw audio of a talk is taken without an answer.
        GatewayReply reply = frame.type == 3 || frame.type == 4 ? GatewayReply::None() : Answer(frame, request);
        switch (reply.kind) {
        case GatewayReply::Xml: {
            std::string body = reply.bytes;
            // The closing NUL is part of the body and is counted in the announced length. The
            // request's sequence number goes back with it, so a client can match the answer.
            body.push_back('\0');
            if (!SendAll(fd, Frame(body, 0, "NVP$", frame.sequence, reply.type)))
                return ClientClosed;
            break;
        }
        case GatewayReply::Raw:
            if (!SendAll(fd, reply.bytes))
                return ClientClosed;
            if (reply.closeAfter)
                return ServerCloses;
            break;
        case GatewayReply::CloseConnection:
            // Frames still waiting in the buffer are dropped without being recorded.
            return ServerCloses;
        case GatewayReply::Nothing:
            break;
        }
    }
    // A peer that closed gets answers to its complete frames first; an unfinished rest is
    // discarded with the connection.
    return closed ? ClientClosed : Open;
}

void FakeGateway::Run()
{
    epoll_event events[64];
    for (;;) {
        // Waits without a timeout, so stopping depends on the wake pipe. At most 64 ready
        // descriptors come back at once, and the others are reported by the next call.
        const int n = ::epoll_wait(m_epoll, events, 64, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // As a poll over all of them would: the wake pipe first, then new
        // connections, then what the connections sent.
        bool wake = false;
        bool accept = false;
        std::vector<int> ready;
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wake[0])
                wake = true;
            else if (fd == m_listen)
                accept = true;
            else
                ready.push_back(fd);
        }
        if (wake) {
            char bytes[64];
            const ssize_t got = ::read(m_wake[0], bytes, sizeof(bytes));
            // A stop byte anywhere in the batch ends the loop at once, and pushes still queued are
            // not sent. Several push bytes read together need one SendPushes, as it empties the
            // whole list.
            if (got <= 0 || std::memchr(bytes, 'q', static_cast<size_t>(got)))
                return;
            SendPushes();
        }
        if (accept)
            Accept();
        // Descriptors are closed in this loop, after Accept has run, so a number freed here cannot
        // be handed to a new connection while older entries in ready still refer to it.
        for (int fd : ready) {
            auto it = m_conns.find(fd);
            if (it == m_conns.end())
                continue;
            const Outcome outcome = Serve(fd, it->second);
            if (outcome != Open)
                CloseConn(fd, outcome == ServerCloses);
        }
    }
}

} // namespace fakes
