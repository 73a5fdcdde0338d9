#pragma once
// Stream and playback sessions: through the gateway (CPreview) or through a
// device plug-in (CDevicePreview).
#include "sgw_client.h"

class CPreview
{
public:
    explicit CPreview(bool playBack = false);
    virtual ~CPreview();

    bool IsPlayBack() const { return m_bPlayBack; }

    // Playback controls; a live stream answers -1 and leaves the last error.
    int PausePlayBack();
    int ResumePlayBack();
    int SetPlayBackScale(double scale);
    int SeekByRelTime(int first, int second);
    int SeekByAbsTime(const SgwTime *begin, const SgwTime *end);
    // Stops the playback behind the handle and takes the handle out of the registry.
    int StopPlayBack(int handle);

private:
    bool m_bPlayBack;
};

class CDevicePreview
{
public:
    CDevicePreview();
    virtual ~CDevicePreview();

    int PauseStream();
    int ResumeStream();
    int SetStreamScale(double scale);
    int SeekStreamByRelTime(int first, int second);
    int SeekStreamByAbsTime(const SgwTime *begin, const SgwTime *end);
    // reverse 1 uses the plug-in's reverse stop entry; also takes the handle
    // out of the registry.
    int StopPlayBack(int handle, int reverse);
};
