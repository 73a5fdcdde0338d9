#pragma once
// The view-request event (type 1102): a view name (key 2356) and a plug-in
// name (key 2357), and in the request for a new frame an unsigned 0 (key
// 2358). The shell's windows build and read it through these two functions
// only, so that the shared widgets' CCustomEvent takes the place of the
// event class below where it is built, without a change elsewhere.
#include <QEvent>
#include <QString>

namespace Talvix {

constexpr int kViewRequestEventType = 1102;
constexpr int kWindowsRestoredEventType = 1108;
constexpr int kViewRequestFrameIDKey = 2356;
constexpr int kViewRequestPluginPIDKey = 2357;
constexpr int kViewRequestNewFrameKey = 2358;

// A new event; the sender deletes it after sending it.
QEvent *CreateViewRequestEvent(const QString &strFrameID, const QString &strPluginPID, bool bNewFrame = false);
// False for an event that is no view request.
bool ReadViewRequestEvent(const QEvent *pEvent, QString &strFrameID, QString &strPluginPID);

} // namespace Talvix
