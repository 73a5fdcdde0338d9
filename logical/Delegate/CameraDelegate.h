#pragma once
// ICamera over one camera. The delegate holds one counted reference, so the
// camera's memory outlives its removal from the model for as long as the
// delegate lives; whether a removed camera still answers is the camera's
// business.
#include "CameraGroup.h"
#include "CameraInterface.h"

namespace talvix {

// The two GetName functions below hide each other on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

namespace details {
// Declares the delegate's own operation before anything else, so that it
// takes the place right after the interface's operations (g++ also gives an
// override of a second-base operation a place in the first table, after the
// class's earlier declarations). It also answers slot 0 of the second table,
// the device element's name, apart from CCameraDelegate, so that the
// delegate's own GetName is the camera's name only: a call on a
// CCameraDelegate pointer cannot pick the element's name by overload.
class CCameraDelegateBase : public ICamera
{
public:
    // [29] after the interface's slots: reached only by callers that know
    // the delegate class.
    virtual bool SetPlaybackStreamType(int value) = 0;

protected:
    explicit CCameraDelegateBase(const CameraRef &camera) : m_camera(camera) {}

    const CameraRef m_camera;

private:
    std::string GetName() override;
};
} // namespace details

class CCameraDelegate : public details::CCameraDelegateBase
{
public:
    explicit CCameraDelegate(const CameraRef &camera);
    ~CCameraDelegate() override;
    CCameraDelegate(const CCameraDelegate &) = delete;
    CCameraDelegate &operator=(const CCameraDelegate &) = delete;

    // IGroupElement
    ID GetGroupID() override;
    std::string GetGroupName() override;

    // ICamera
    ID GetID() override;
    std::string GetName() const override;
    StrGUID GetChannelGUID() override;
    int GetChannelValue27() override;
    int GetChannelValue28() override;
    int GetStreamType() override;
    int GetPlaybackStreamType() override;
    int GetProtocolType() override;
    int GetRotateType() override;
    int GetStreamProtocolType() override;
    bool GetChannelFlagA() override;
    bool GetChannelFlagB() override;
    CameraStruct GetCameraStruct() override;
    bool SetStreamType(int value) override;
    int GetStreamTypeDisplay() override;
    bool SetStreamTypeDisplay(int value) override;
    bool SyncNameFromChannel() override;
    int GetChannelValue35() override;
    int GetChannelValue36() override;
    SupportedVideoLevels GetSupportedVideoLevels() override;
    bool SetVideoLevel(int level) override;
    int GetVideoLevel() override;
    int GetChannelValue38() override;
    bool AddObserver(ICameraObserver *observer) override;
    bool RemoveObserver(ICameraObserver *observer) override;
    bool RemoveObserverSync(ICameraObserver *observer) override;

    // [29]
    bool SetPlaybackStreamType(int value) override;

    // IAbstractDeviceElement (the second table; slot 0 is in the base above)
    std::string GetChannelText2() override;
    int GetChannelValue3() override;
    std::string GetChannelText4() override;
    int GetChannelValue5() override;
    int GetChannelValue6() override;
    int GetChannelValue7() override;
    ChannelRecord GetChannelRecord() override;
    int GetChannelValue9() override;
    bool GetChannelFlag10() override;
    std::string GetChannelText11() override;
    std::string GetChannelText12() override;
    std::string GetChannelText13() override;
    unsigned short GetChannelValue14() override;
    int GetChannelValue15() override;
    bool GetChannelFlag16() override;
    bool GetChannelFlag17() override;
    std::string GetChannelText18() override;
    std::string GetChannelText19() override;
    bool GetChannelFlag20() override;
    bool CheckChannelFlag21(int value) override;
    bool CheckChannelFlag22(int value) override;
    std::string GetChannelText23() override;
    int GetChannelValue24() override;
};
#pragma GCC diagnostic pop

} // namespace talvix
