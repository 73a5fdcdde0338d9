#pragma once
// The camera as the user interface, the outside libraries and the plug-ins
// see it. Operations are declared in slot order: outside code calls them by
// place.
#include <string>

#include "AbstractEntity.h"
#include "CommonTypes.h"
#include "EntityInfo.h"
#include "EntityObserver.h"

namespace talvix {

// First base IGroupElement: slots 0 to 2 of the first table are its
// destructor, GetGroupID and GetGroupName. Second base
// IAbstractDeviceElement: a table of its own whose slots answer from the
// camera's device element.
//
// Two names must stay apart: slot 4 here is the camera's own name, slot 0 of
// the second table (IAbstractEntity::GetName) is the device element's name.
// Slot 4 is declared const so that it is a function of its own and never
// overrides the second table's slot 0; through an ICamera pointer GetName()
// is always the camera's name, and the element's name is reached only
// through the IAbstractDeviceElement base. The hiding is the point, so the
// compilers' warning about it is silenced for this class.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
class ICamera : public IGroupElement, public IAbstractDeviceElement
{
public:
    virtual ID GetID() = 0;                                         // [3]
    virtual std::string GetName() const = 0;                        // [4]
    virtual StrGUID GetChannelGUID() = 0;                           // [5]
    virtual int GetChannelValue27() = 0;                            // [6]
    virtual int GetChannelValue28() = 0;                            // [7]
    virtual int GetStreamType() = 0;                                // [8]
    virtual int GetPlaybackStreamType() = 0;                        // [9]
    virtual int GetProtocolType() = 0;                              // [10]
    virtual int GetRotateType() = 0;                                // [11]
    virtual int GetStreamProtocolType() = 0;                        // [12]
    virtual bool GetChannelFlagA() = 0;                             // [13]
    virtual bool GetChannelFlagB() = 0;                             // [14]
    virtual CameraStruct GetCameraStruct() = 0;                     // [15]
    virtual bool SetStreamType(int value) = 0;                      // [16]
    virtual int GetStreamTypeDisplay() = 0;                         // [17]
    virtual bool SetStreamTypeDisplay(int value) = 0;               // [18]
    virtual bool SyncNameFromChannel() = 0;                         // [19]
    virtual int GetChannelValue35() = 0;                            // [20]
    virtual int GetChannelValue36() = 0;                            // [21]
    virtual SupportedVideoLevels GetSupportedVideoLevels() = 0;     // [22]
    virtual bool SetVideoLevel(int level) = 0;                      // [23] level 0 to 3
    virtual int GetVideoLevel() = 0;                                // [24]
    virtual int GetChannelValue38() = 0;                            // [25]
    virtual bool AddObserver(ICameraObserver *observer) = 0;        // [26]
    virtual bool RemoveObserver(ICameraObserver *observer) = 0;     // [27]
    virtual bool RemoveObserverSync(ICameraObserver *observer) = 0; // [28]
};
#pragma GCC diagnostic pop

} // namespace talvix
