#pragma once
// Information records handed out by value through the entity interfaces.
#include <string>

#include "AbstractEntity.h"
#include "CommonTypes.h"

namespace talvix {

struct GroupInfo
{
    ID id = INVALID_ID;
    std::string name;
    StrGUID deviceGUID;
};

// A camera's description for the user interface and plug-ins. The values
// taken from the bound channel are passed on unread.
struct CameraStruct
{
    std::string deviceElementName;
    std::string text2;
    int value3 = -1;
    std::string text4;
    int value5 = -1;
    int value7 = 1;
    int value9 = -1;
    int flag10 = 0;
    std::string text11;
    std::string text13;
    int value14 = 0;
    int value15 = 1;
    ChannelRecord channelRecord;
    std::string reservedTexts[4];
    int reserved = 0;
    ID groupID = INVALID_ID;
    std::string groupName;
    ID cameraID = INVALID_ID;
    std::string cameraName;
    std::string channelGUID;
    int value27 = 0;
    int value28 = -1;
    int streamType = 0;
    int playbackStreamType = 0;
    int protocolType = 0;
    int rotateType = 0;
    int streamProtocolType = 0;
    bool channelFlagA = false;
    bool channelFlagB = false;
    int value35 = 0;
    int value36 = 0;
    bool flag10Again = false;
    int streamTypeDisplay = 7;
};

} // namespace talvix
