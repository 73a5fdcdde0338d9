/*
 * Implements the camera interface by passing each call to the one camera whose reference the
 * delegate holds. Nothing is cached or checked on the way, so answers, refusals and locking are
 * those of the camera at the moment of the call. The methods fall into two sets: the camera's own
 * operations and the device element's channel values, and both reach the same m_camera.
 */
#include "CameraDelegate.h"

#include "Camera.h"

namespace talvix {

// Private in this class, yet reachable by a virtual call through the device element interface. It
// answers the element's name, while CCameraDelegate::GetName answers the camera's.
std::string details::CCameraDelegateBase::GetName() { return m_camera->GetDeviceElementName(); }

// The reference must not be empty, as the methods use it without a test. It is const in the base,
// so a delegate stays bound to the same camera for its whole life.
CCameraDelegate::CCameraDelegate(const CameraRef &camera) : CCameraDelegateBase(camera) {}

// The held reference goes with the member; the last one destroys the camera.
CCameraDelegate::~CCameraDelegate() = default;

// Each getter asks the camera anew. Two calls in a row, such as this one and GetGroupName, can
// therefore describe different states if the camera changes in between.
ID CCameraDelegate::GetGroupID() { return m_camera->GetGroupID(); }
std::string CCameraDelegate::GetGroupName() { return m_camera->GetGroupName(); }

ID CCameraDelegate::GetID() { return m_camera->GetID(); }
// The const is what sets this function apart from the element's GetName. Without it the signature
// would match the one in CCameraDelegateBase and override the element's name instead.
std::string CCameraDelegate::GetName() const { return m_camera->GetName(); }
StrGUID CCameraDelegate::GetChannelGUID() { return m_camera->GetChannelGUID(); }
int CCameraDelegate::GetChannelValue27() { return m_camera->GetChannelValue27(); }
int CCameraDelegate::GetChannelValue28() { return m_camera->GetChannelValue28(); }
int CCameraDelegate::GetStreamType() { return m_camera->GetStreamType(); }
int CCameraDelegate::GetPlaybackStreamType() { return m_camera->GetPlaybackStreamType(); }
int CCameraDelegate::GetProtocolType() { return m_camera->GetProtocolType(); }
int CCameraDelegate::GetRotateType() { return m_camera->GetRotateType(); }
int CCameraDelegate::GetStreamProtocolType() { return m_camera->GetStreamProtocolType(); }
bool CCameraDelegate::GetChannelFlagA() { return m_camera->GetChannelFlagA(); }
bool CCameraDelegate::GetChannelFlagB() { return m_camera->GetChannelFlagB(); }
// Returned by value: the caller's copy does not follow later changes of the camera and stays
// usable after the delegate is released.
CameraStruct CCameraDelegate::GetCameraStruct() { return m_camera->GetCameraStruct(); }
// The answer is the camera's own and must be looked at, since a false from it is not logged or
// retried here. The value is passed on without a range check; the same goes for the other setters.
bool CCameraDelegate::SetStreamType(int value) { return m_camera->SetStreamType(value); }
int CCameraDelegate::GetStreamTypeDisplay() { return m_camera->GetStreamTypeDisplay(); }
bool CCameraDelegate::SetStreamTypeDisplay(int value) { return m_camera->SetStreamTypeDisplay(value); }
bool CCameraDelegate::SyncNameFromChannel() { return m_camera->SyncNameFromChannel(); }
int CCameraDelegate::GetChannelValue35() { return m_camera->GetChannelValue35(); }
int CCameraDelegate::GetChannelValue36() { return m_camera->GetChannelValue36(); }
SupportedVideoLevels CCameraDelegate::GetSupportedVideoLevels()
{
    return m_camera->GetSupportedVideoLevels();
}
bool CCameraDelegate::SetVideoLevel(int level) { return m_camera->SetVideoLevel(level); }
int CCameraDelegate::GetVideoLevel() { return m_camera->GetVideoLevel(); }
int CCameraDelegate::GetChannelValue38() { return m_camera->GetChannelValue38(); }
// The observer is registered with the camera, not with the delegate. Deleting the delegate makes
// no RemoveObserver call, so the observer has to be taken off explicitly, and that can be done
// through another delegate of the same camera.
bool CCameraDelegate::AddObserver(ICameraObserver *observer) { return m_camera->AddObserver(observer); }
bool CCameraDelegate::RemoveObserver(ICameraObserver *observer)
{
    return m_camera->RemoveObserver(observer);
}
// Kept as a call of its own down to the camera; replacing it with RemoveObserver would lose
// whatever the camera does differently for the two.
bool CCameraDelegate::RemoveObserverSync(ICameraObserver *observer)
{
    return m_camera->RemoveObserverSync(observer);
}

// The interface offers the getter of this value but not the setter, so a holder of an ICamera
// pointer has to cast to the delegate class to get here.
bool CCameraDelegate::SetPlaybackStreamType(int value)
{
    return m_camera->SetPlaybackStreamType(value);
}

// From here on come the device element's operations. A call through that interface lands on the
// same delegate object, so it uses the same held reference as the camera operations above.
std::string CCameraDelegate::GetChannelText2() { return m_camera->GetChannelText2(); }
int CCameraDelegate::GetChannelValue3() { return m_camera->GetChannelValue3(); }
std::string CCameraDelegate::GetChannelText4() { return m_camera->GetChannelText4(); }
int CCameraDelegate::GetChannelValue5() { return m_camera->GetChannelValue5(); }
int CCameraDelegate::GetChannelValue6() { return m_camera->GetChannelValue6(); }
int CCameraDelegate::GetChannelValue7() { return m_camera->GetChannelValue7(); }
ChannelRecord CCameraDelegate::GetChannelRecord() { return m_camera->GetChannelRecord(); }
int CCameraDelegate::GetChannelValue9() { return m_camera->GetChannelValue9(); }
bool CCameraDelegate::GetChannelFlag10() { return m_camera->GetChannelFlag10(); }
std::string CCameraDelegate::GetChannelText11() { return m_camera->GetChannelText11(); }
std::string CCameraDelegate::GetChannelText12() { return m_camera->GetChannelText12(); }
std::string CCameraDelegate::GetChannelText13() { return m_camera->GetChannelText13(); }
unsigned short CCameraDelegate::GetChannelValue14() { return m_camera->GetChannelValue14(); }
int CCameraDelegate::GetChannelValue15() { return m_camera->GetChannelValue15(); }
bool CCameraDelegate::GetChannelFlag16() { return m_camera->GetChannelFlag16(); }
bool CCameraDelegate::GetChannelFlag17() { return m_camera->GetChannelFlag17(); }
std::string CCameraDelegate::GetChannelText18() { return m_camera->GetChannelText18(); }
std::string CCameraDelegate::GetChannelText19() { return m_camera->GetChannelText19(); }
bool CCameraDelegate::GetChannelFlag20() { return m_camera->GetChannelFlag20(); }
// The argument goes to the camera unchanged, as in CheckChannelFlag22; which values are accepted
// is decided there.
bool CCameraDelegate::CheckChannelFlag21(int value) { return m_camera->CheckChannelFlag21(value); }
bool CCameraDelegate::CheckChannelFlag22(int value) { return m_camera->CheckChannelFlag22(value); }
std::string CCameraDelegate::GetChannelText23() { return m_camera->GetChannelText23(); }
int CCameraDelegate::GetChannelValue24() { return m_camera->GetChannelValue24(); }

} // namespace talvix
