#pragma once
// Base interfaces of the entities handed to the user interface and plug-ins.
// Operations are declared in slot order: outside code calls them by place.
#include <string>

#include "CommonTypes.h"

namespace talvix {

// Nine flags a channel fills: whether video levels 0 to 3 are supported,
// then five flags that are passed on unread.
struct SupportedVideoLevels
{
    bool levels[4] = {false, false, false, false};
    bool others[5] = {true, true, true, true, true};
};

// The record channel operation 8 fills; passed on unread.
struct ChannelRecord
{
    int value0 = 0;
    std::string text1;
    int value2 = 0;
    std::string texts[5];
    int value8 = 0;
    int value9 = 0;
};

// [0] GetName. No virtual destructor: holders never delete through it.
class IAbstractEntity
{
public:
    virtual std::string GetName() = 0;

protected:
    ~IAbstractEntity() = default;
};

// The operations a camera answers from its bound channel (the channel has the
// same operations in the same places). Their meanings belong to the device
// manager plug-in.
class IAbstractDeviceElement : public IAbstractEntity
{
public:
    virtual ~IAbstractDeviceElement() = default;                // [1]
    virtual std::string GetChannelText2() = 0;                  // [2]
    virtual int GetChannelValue3() = 0;                         // [3]
    virtual std::string GetChannelText4() = 0;                  // [4]
    virtual int GetChannelValue5() = 0;                         // [5]
    virtual int GetChannelValue6() = 0;                         // [6]
    virtual int GetChannelValue7() = 0;                         // [7]
    virtual ChannelRecord GetChannelRecord() = 0;               // [8]
    virtual int GetChannelValue9() = 0;                         // [9]
    virtual bool GetChannelFlag10() = 0;                        // [10]
    virtual std::string GetChannelText11() = 0;                 // [11]
    virtual std::string GetChannelText12() = 0;                 // [12]
    virtual std::string GetChannelText13() = 0;                 // [13]
    virtual unsigned short GetChannelValue14() = 0;             // [14]
    virtual int GetChannelValue15() = 0;                        // [15]
    virtual bool GetChannelFlag16() = 0;                        // [16]
    virtual bool GetChannelFlag17() = 0;                        // [17]
    virtual std::string GetChannelText18() = 0;                 // [18]
    virtual std::string GetChannelText19() = 0;                 // [19]
    virtual bool GetChannelFlag20() = 0;                        // [20]
    virtual bool CheckChannelFlag21(int value) = 0;             // [21]
    virtual bool CheckChannelFlag22(int value) = 0;             // [22]
    virtual std::string GetChannelText23() = 0;                 // [23]
    virtual int GetChannelValue24() = 0;                        // [24]
};

// The group a camera belongs to.
class IGroupElement
{
public:
    virtual ~IGroupElement() = default;                         // [0]
    virtual ID GetGroupID() = 0;                                // [1] INVALID_ID when none
    virtual std::string GetGroupName() = 0;                     // [2] empty when none
};

} // namespace talvix
