/*
 * Defines what can travel in a message, in two layers. Bodies derive from IMessageBody, so Message
 * can hold, read and write one without knowing its type. Items are plain structures with the same
 * FromXml and ToXml pattern but no common base; list bodies hold them through shared pointers.
 * TListBody supplies the whole behaviour of a list body, so that each such class adds only its
 * element name and constructor.
 */
#pragma once
// The bodies a Message carries in its Pack element, and their list items.
// Every body and item can be made from an optional element (defaults, then
// FromXml), copied, assigned and compared field by field; list fields
// compare by the identity of the shared items they hold.
#include <memory>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "XmlFields.h"

namespace fwagent {

class IMessageBody
{
public:
    // Lets a body be destroyed through a pointer to this interface.
    virtual ~IMessageBody() = default;
    // Fills the body from its element; a null element or one without
    // children changes nothing.
    virtual void FromXml(xmlNodePtr element) = 0;
    // A new element (the caller attaches or frees it).
    virtual xmlNodePtr ToXml() const = 0;
    // The body's element name.
    virtual std::string GetName() const = 0;
};

// ---- items

struct Network
{
    // Names the element that ToXml creates; items have no GetName, so code that needs the name
    // takes this constant.
    static constexpr const char *kElementName = "Network";
    // Declaration order has no effect on the XML; the field table in MessageBody.cpp decides it.
    int Port = 0; // written after Ip
    std::string Ip;

    // The defaults above are in place before FromXml runs, so a null element leaves exactly them.
    // Being explicit, the constructor keeps a node pointer from turning into a Network unnoticed;
    // it also means that "Network n = {}" does not compile, while "Network n;" does.
    explicit Network(xmlNodePtr element = nullptr) { FromXml(element); }
    void FromXml(xmlNodePtr element);
    xmlNodePtr ToXml() const;
    bool operator==(const Network &other) const;
    bool operator!=(const Network &other) const { return !(*this == other); }
};

struct History
{
    static constexpr const char *kElementName = "History";
    int Language = 0;
    std::string ConfigVersion;
    std::string DevTypeName;
    std::string FirmwareVersion;
    std::string BuildNumber;

    explicit History(xmlNodePtr element = nullptr) { FromXml(element); }
    void FromXml(xmlNodePtr element);
    xmlNodePtr ToXml() const;
    bool operator==(const History &other) const;
    bool operator!=(const History &other) const { return !(*this == other); }
};

struct DeviceUpdateInfo
{
    static constexpr const char *kElementName = "DeviceUpdateInfo";
    std::string Name;
    std::string Guid;
    int ID = 0;
    std::string UpdatePackageName;
    std::string UpdateDescription;
    std::string UpdatePackageVersion;
    // The type is qualified because the member has the same name: inside this structure, plain
    // History means the member.
    fwagent::History History;

    // History is already built with its own defaults at this point; FromXml only fills it further.
    explicit DeviceUpdateInfo(xmlNodePtr element = nullptr) { FromXml(element); }
    void FromXml(xmlNodePtr element);
    xmlNodePtr ToXml() const;
    bool operator==(const DeviceUpdateInfo &other) const;
    bool operator!=(const DeviceUpdateInfo &other) const { return !(*this == other); }
};

struct DevUpdateReq
{
    static constexpr const char *kElementName = "DevUpdateReq";
    std::string Name;
    std::string Guid;
    int ID = 0;
    std::string UpdatePackageName;
    std::string UpdatePackagPath;
    // Carried as a number like ID, not as a truth value.
    int StateFeedBack = 0;

    explicit DevUpdateReq(xmlNodePtr element = nullptr) { FromXml(element); }
    void FromXml(xmlNodePtr element);
    xmlNodePtr ToXml() const;
    bool operator==(const DevUpdateReq &other) const;
    bool operator!=(const DevUpdateReq &other) const { return !(*this == other); }
};

struct DevUpdateState
{
    static constexpr const char *kElementName = "DevUpdateState";
    std::string Name;
    std::string Guid;
    int ID = 0;
    std::string UpdatePackageName;
    // Progress, State and Error are kept as read; whoever uses them has to judge their range.
    int Progress = 0;
    int State = 0;
    int Error = 0;

    explicit DevUpdateState(xmlNodePtr element = nullptr) { FromXml(element); }
    void FromXml(xmlNodePtr element);
    xmlNodePtr ToXml() const;
    bool operator==(const DevUpdateState &other) const;
    bool operator!=(const DevUpdateState &other) const { return !(*this == other); }
};

// ---- bodies

class ResponseStatus : public IMessageBody
{
public:
    // Zero is also the default, so an empty element and one that carries two zeros give equal
    // objects.
    int ErrorModule = 0;
    int ErrorCode = 0;

    // The qualified call names this class's own version, making plain that a constructor does not
    // dispatch to a derived class.
    explicit ResponseStatus(xmlNodePtr element = nullptr) { ResponseStatus::FromXml(element); }
    void FromXml(xmlNodePtr element) override;
    xmlNodePtr ToXml() const override;
    std::string GetName() const override { return "ResponseStatus"; }
    bool operator==(const ResponseStatus &other) const;
    bool operator!=(const ResponseStatus &other) const { return !(*this == other); }
};

class DHShareKeyReq : public IMessageBody
{
public:
    // The key values are held as text, and this class neither decodes nor checks them.
    std::string P;
    std::string G;
    std::string PublicKey;
    std::string SecuSID;
    std::string AESSupports;

    // Without an element, the five texts stay empty for the sender to fill in before ToXml.
    explicit DHShareKeyReq(xmlNodePtr element = nullptr) { DHShareKeyReq::FromXml(element); }
    void FromXml(xmlNodePtr element) override;
    xmlNodePtr ToXml() const override;
    std::string GetName() const override { return "DHShareKeyReq"; }
    bool operator==(const DHShareKeyReq &other) const;
    bool operator!=(const DHShareKeyReq &other) const { return !(*this == other); }
};

class DHShareKeyRsp : public IMessageBody
{
public:
    int TimeOut = 0; // written after PublicKey
    std::string PublicKey;
    std::string SecuSID;
    std::string AESParam;

    // Reads what the answering side sent; without an element TimeOut stays 0 and the texts stay
    // empty.
    explicit DHShareKeyRsp(xmlNodePtr element = nullptr) { DHShareKeyRsp::FromXml(element); }
    void FromXml(xmlNodePtr element) override;
    xmlNodePtr ToXml() const override;
    std::string GetName() const override { return "DHShareKeyRsp"; }
    bool operator==(const DHShareKeyRsp &other) const;
    bool operator!=(const DHShareKeyRsp &other) const { return !(*this == other); }
};

// A body that is a list of items, one item element each. The list is not
// cleared by FromXml: items are appended.
template <class Body, class Item>
class TListBody : public IMessageBody
{
public:
    // Copying a body copies the pointers, not the items: changing an item through the copy changes
    // it in the original too. Put in a new Item when the two must be independent.
    std::vector<std::shared_ptr<Item>> Items;

    // Reading two items into a body that already holds one leaves three; use a fresh body, or
    // clear Items, for a clean result.
    void FromXml(xmlNodePtr element) override { ReadItems(element, Items); }
    xmlNodePtr ToXml() const override
    {
        // Body is still incomplete while this base is being set up, so its kElementName may be
        // used inside member functions but not in the class's own declarations. The element is
        // made even when Items is empty.
        xmlNodePtr element = NewElement(Body::kElementName);
        WriteItems(element, Items);
        return element;
    }
    std::string GetName() const override { return Body::kElementName; }
    // Equal means the same item objects in the same order. Two bodies parsed from one text are
    // unequal unless both are empty, while a copy equals its source.
    bool operator==(const TListBody &other) const { return Items == other.Items; }
    bool operator!=(const TListBody &other) const { return !(*this == other); }
};

struct AddDevicesReqDevice
{
    static constexpr const char *kElementName = "Device";
    std::string Name;
    std::string Guid;
    std::string UserName;
    std::string Pwd;
    // Copies of a device share these Network objects, and comparison goes by that identity.
    std::vector<std::shared_ptr<Network>> Networks; // one "Networks" element

    explicit AddDevicesReqDevice(xmlNodePtr element = nullptr) { FromXml(element); }
    void FromXml(xmlNodePtr element);
    xmlNodePtr ToXml() const;
    bool operator==(const AddDevicesReqDevice &other) const;
    bool operator!=(const AddDevicesReqDevice &other) const { return !(*this == other); }
};

struct DelDevicesReqDevice
{
    // The same name as for an added device, so the element alone does not tell which item type to
    // build; the enclosing body does.
    static constexpr const char *kElementName = "Device";
    std::string Name;
    std::string Guid;

    explicit DelDevicesReqDevice(xmlNodePtr element = nullptr) { FromXml(element); }
    void FromXml(xmlNodePtr element);
    xmlNodePtr ToXml() const;
    bool operator==(const DelDevicesReqDevice &other) const;
    bool operator!=(const DelDevicesReqDevice &other) const { return !(*this == other); }
};

class AddDevicesReq : public TListBody<AddDevicesReq, AddDevicesReqDevice>
{
public:
    static constexpr const char *kElementName = "AddDevicesReq";
    using Device = AddDevicesReqDevice;
    // Items exists before this body runs, since the base is built first, so FromXml can append to
    // it; null leaves an empty list.
    explicit AddDevicesReq(xmlNodePtr element = nullptr) { FromXml(element); }
};

class DelDevicesReq : public TListBody<DelDevicesReq, DelDevicesReqDevice>
{
public:
    static constexpr const char *kElementName = "DelDevicesReq";
    using Device = DelDevicesReqDevice;
    // FromXml comes from TListBody and builds DelDevicesReqDevice items, which ignore any
    // credentials or networks in a Device element.
    explicit DelDevicesReq(xmlNodePtr element = nullptr) { FromXml(element); }
};

class DeviceUpdateInfosPost : public TListBody<DeviceUpdateInfosPost, DeviceUpdateInfo>
{
public:
    // This names the outer element; each entry inside is called DeviceUpdateInfo, after its own
    // constant.
    static constexpr const char *kElementName = "DeviceUpdateInfosPost";
    explicit DeviceUpdateInfosPost(xmlNodePtr element = nullptr) { FromXml(element); }
};

class SetDevUpdateReqs : public TListBody<SetDevUpdateReqs, DevUpdateReq>
{
public:
    // Must stay different for each body class: Message finds the body inside Pack by this name
    // alone.
    static constexpr const char *kElementName = "SetDevUpdateReqs";
    explicit SetDevUpdateReqs(xmlNodePtr element = nullptr) { FromXml(element); }
};

class NotifyDevUpdateStates : public TListBody<NotifyDevUpdateStates, DevUpdateState>
{
public:
    static constexpr const char *kElementName = "NotifyDevUpdateStates";
    // As with the other lists, call it with no element to build a message to send, then add items
    // to Items.
    explicit NotifyDevUpdateStates(xmlNodePtr element = nullptr) { FromXml(element); }
};

} // namespace fwagent
