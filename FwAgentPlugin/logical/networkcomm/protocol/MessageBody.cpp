/*
 * Reads, writes and compares the message bodies and their items by means of field tables that pair
 * an element name with a member. One table per type drives all three operations, so they cannot
 * disagree about which scalar fields exist or in what order they stand. Types with a nested part,
 * History or Networks, handle it by hand after their scalar fields. List bodies are not here:
 * their template in the header works item by item and ends up in the item methods of this file.
 */
#include "MessageBody.h"

namespace fwagent {

namespace {

// The scalar fields of each body and item, in element order.
const TField<Network> kNetworkFields[] = {{"Ip", &Network::Ip}, {"Port", &Network::Port}};
// Text and number members stand in one table, as Language shows; the member's type decides the
// conversion. Element names are what the other side sees, so a member can be renamed freely but
// its text cannot.
const TField<History> kHistoryFields[] = {{"Language", &History::Language},
                                          {"ConfigVersion", &History::ConfigVersion},
                                          {"DevTypeName", &History::DevTypeName},
                                          {"FirmwareVersion", &History::FirmwareVersion},
                                          {"BuildNumber", &History::BuildNumber}};
// Nested History has no entry, so FromXml, ToXml and operator== below each deal with it on their
// own.
const TField<DeviceUpdateInfo> kDeviceUpdateInfoFields[] = {
    {"Name", &DeviceUpdateInfo::Name},
    {"Guid", &DeviceUpdateInfo::Guid},
    {"ID", &DeviceUpdateInfo::ID},
    {"UpdatePackageName", &DeviceUpdateInfo::UpdatePackageName},
    {"UpdateDescription", &DeviceUpdateInfo::UpdateDescription},
    {"UpdatePackageVersion", &DeviceUpdateInfo::UpdatePackageVersion}}; // then History
// A field missing from a table is neither read, written nor compared, so a new member needs its
// entry here as well as its declaration.
const TField<DevUpdateReq> kDevUpdateReqFields[] = {{"Name", &DevUpdateReq::Name},
                                                    {"Guid", &DevUpdateReq::Guid},
                                                    {"ID", &DevUpdateReq::ID},
                                                    {"UpdatePackageName", &DevUpdateReq::UpdatePackageName},
                                                    {"UpdatePackagPath", &DevUpdateReq::UpdatePackagPath},
                                                    {"StateFeedBack", &DevUpdateReq::StateFeedBack}};
const TField<DevUpdateState> kDevUpdateStateFields[] = {{"Name", &DevUpdateState::Name},
                                                        {"Guid", &DevUpdateState::Guid},
                                                        {"ID", &DevUpdateState::ID},
                                                        {"UpdatePackageName", &DevUpdateState::UpdatePackageName},
                                                        {"Progress", &DevUpdateState::Progress},
                                                        {"State", &DevUpdateState::State},
                                                        {"Error", &DevUpdateState::Error}};
const TField<ResponseStatus> kResponseStatusFields[] = {{"ErrorModule", &ResponseStatus::ErrorModule},
                                                        {"ErrorCode", &ResponseStatus::ErrorCode}};
// P and G travel in the request only: both sides of a Diffie-Hellman exchange must use the same
// group, so the response needs no more than the other PublicKey.
const TField<DHShareKeyReq> kDHShareKeyReqFields[] = {{"P", &DHShareKeyReq::P},
                                                      {"G", &DHShareKeyReq::G},
                                                      {"PublicKey", &DHShareKeyReq::PublicKey},
                                                      {"SecuSID", &DHShareKeyReq::SecuSID},
                                                      {"AESSupports", &DHShareKeyReq::AESSupports}};
// TimeOut stands second here although the class declares it first; the table, not the declaration,
// sets the element order.
const TField<DHShareKeyRsp> kDHShareKeyRspFields[] = {{"PublicKey", &DHShareKeyRsp::PublicKey},
                                                      {"TimeOut", &DHShareKeyRsp::TimeOut},
                                                      {"SecuSID", &DHShareKeyRsp::SecuSID},
                                                      {"AESParam", &DHShareKeyRsp::AESParam}};
// Networks is a list and not a scalar, so the device's own methods add it after Pwd.
const TField<AddDevicesReqDevice> kAddDeviceFields[] = {{"Name", &AddDevicesReqDevice::Name},
                                                        {"Guid", &AddDevicesReqDevice::Guid},
                                                        {"UserName", &AddDevicesReqDevice::UserName},
                                                        {"Pwd", &AddDevicesReqDevice::Pwd}}; // then Networks
const TField<DelDevicesReqDevice> kDelDeviceFields[] = {{"Name", &DelDevicesReqDevice::Name},
                                                        {"Guid", &DelDevicesReqDevice::Guid}};

// Reads the table's fields; a null element or one without children changes
// nothing.
template <class T, size_t N>
void Read(xmlNodePtr element, T &object, const TField<T> (&fields)[N])
{
    // Leaves every member at its present value, which is how a constructor called without an
    // element ends up with the defaults.
    if (element == nullptr || element->children == nullptr)
        return;
    // The reader lives only for this call. A type that has more to read after its scalars cannot
    // use this helper and makes its own reader.
    COrderedReader reader(element);
    ReadFields(reader, object, fields);
}

template <class T, size_t N>
xmlNodePtr Write(const char *name, const T &object, const TField<T> (&fields)[N])
{
    // The new element belongs to no document or parent yet; whoever receives it must attach or
    // free it.
    xmlNodePtr element = NewElement(name);
    WriteFields(element, object, fields);
    return element;
}

} // namespace

// The simple types differ only in the table they pass: T and N are deduced from it, so a longer
// table needs no change here.
void Network::FromXml(xmlNodePtr element) { Read(element, *this, kNetworkFields); }
xmlNodePtr Network::ToXml() const { return Write(kElementName, *this, kNetworkFields); }
bool Network::operator==(const Network &o) const { return EqualFields(*this, o, kNetworkFields); }

void History::FromXml(xmlNodePtr element) { Read(element, *this, kHistoryFields); }
xmlNodePtr History::ToXml() const { return Write(kElementName, *this, kHistoryFields); }
bool History::operator==(const History &o) const { return EqualFields(*this, o, kHistoryFields); }

void DeviceUpdateInfo::FromXml(xmlNodePtr element)
{
    // Repeats the check from Read, which is not used here because the reader is still needed for
    // History.
    if (element == nullptr || element->children == nullptr)
        return;
    COrderedReader reader(element);
    // Scalars come before History in the element, and the same reader carries on from them, so
    // these two steps must keep this order.
    ReadFields(reader, *this, kDeviceUpdateInfoFields);
    // Without a History element the nested object keeps its values, while the scalars read above
    // stay changed.
    if (xmlNodePtr history = reader.Element(fwagent::History::kElementName))
        History.FromXml(history);
}

xmlNodePtr DeviceUpdateInfo::ToXml() const
{
    xmlNodePtr element = Write(kElementName, *this, kDeviceUpdateInfoFields);
    // History goes last, where FromXml looks for it, and is written even when it holds only
    // defaults. The parent owns the node from here on.
    xmlAddChild(element, History.ToXml());
    return element;
}

bool DeviceUpdateInfo::operator==(const DeviceUpdateInfo &o) const
{
    // History is held by value, so its fields are compared too, unlike the shared items of a list.
    return EqualFields(*this, o, kDeviceUpdateInfoFields) && History == o.History;
}

void DevUpdateReq::FromXml(xmlNodePtr element) { Read(element, *this, kDevUpdateReqFields); }
xmlNodePtr DevUpdateReq::ToXml() const { return Write(kElementName, *this, kDevUpdateReqFields); }
bool DevUpdateReq::operator==(const DevUpdateReq &o) const { return EqualFields(*this, o, kDevUpdateReqFields); }

void DevUpdateState::FromXml(xmlNodePtr element) { Read(element, *this, kDevUpdateStateFields); }
xmlNodePtr DevUpdateState::ToXml() const { return Write(kElementName, *this, kDevUpdateStateFields); }
bool DevUpdateState::operator==(const DevUpdateState &o) const { return EqualFields(*this, o, kDevUpdateStateFields); }

void ResponseStatus::FromXml(xmlNodePtr element) { Read(element, *this, kResponseStatusFields); }
// The name is spelled out here and again in GetName; the two must agree, or Message::FromXml would
// look for an element that ToXml never writes.
xmlNodePtr ResponseStatus::ToXml() const { return Write("ResponseStatus", *this, kResponseStatusFields); }
bool ResponseStatus::operator==(const ResponseStatus &o) const { return EqualFields(*this, o, kResponseStatusFields); }

void DHShareKeyReq::FromXml(xmlNodePtr element) { Read(element, *this, kDHShareKeyReqFields); }
xmlNodePtr DHShareKeyReq::ToXml() const { return Write("DHShareKeyReq", *this, kDHShareKeyReqFields); }
bool DHShareKeyReq::operator==(const DHShareKeyReq &o) const { return EqualFields(*this, o, kDHShareKeyReqFields); }

void DHShareKeyRsp::FromXml(xmlNodePtr element) { Read(element, *this, kDHShareKeyRspFields); }
xmlNodePtr DHShareKeyRsp::ToXml() const { return Write("DHShareKeyRsp", *this, kDHShareKeyRspFields); }
bool DHShareKeyRsp::operator==(const DHShareKeyRsp &o) const { return EqualFields(*this, o, kDHShareKeyRspFields); }

void AddDevicesReqDevice::FromXml(xmlNodePtr element)
{
    if (element == nullptr || element->children == nullptr)
        return;
    COrderedReader reader(element);
    ReadFields(reader, *this, kAddDeviceFields);
    // Networks are appended while the scalars are overwritten: reading an element with two
    // networks twice into one object leaves four. A missing element passes null, as the default
    // constructors of the list bodies do.
    ReadItems(reader.Element("Networks"), Networks);
}

xmlNodePtr AddDevicesReqDevice::ToXml() const
{
    xmlNodePtr element = Write(kElementName, *this, kAddDeviceFields);
    // The Networks element is created first, also for an empty list, and the items go inside it,
    // not directly under Device.
    WriteItems(xmlNewChild(element, nullptr, reinterpret_cast<const xmlChar *>("Networks"), nullptr), Networks);
    return element;
}

bool AddDevicesReqDevice::operator==(const AddDevicesReqDevice &o) const
{
    // Compares the Network pointers, not their contents. A copied device equals its source because
    // both share the items, but two devices parsed separately from the same text differ as soon as
    // they have a network.
    return EqualFields(*this, o, kAddDeviceFields) && Networks == o.Networks;
}

// Writes the same element name as an added device but only Name and Guid; the body around it tells
// the two apart.
void DelDevicesReqDevice::FromXml(xmlNodePtr element) { Read(element, *this, kDelDeviceFields); }
xmlNodePtr DelDevicesReqDevice::ToXml() const { return Write(kElementName, *this, kDelDeviceFields); }
bool DelDevicesReqDevice::operator==(const DelDevicesReqDevice &o) const
{
    return EqualFields(*this, o, kDelDeviceFields);
}

} // namespace fwagent
