#include "sgw_client_preview.h"

#include "sgw_client_frame.h"

using sgw::NotAvailable;

CPreview::CPreview(bool playBack) : m_bPlayBack(playBack) {}

CPreview::~CPreview() = default;

int CPreview::PausePlayBack()
{
    if (!m_bPlayBack)
        return -1;
    return NotAvailable("CPreview::PausePlayBack");
}

int CPreview::ResumePlayBack()
{
    if (!m_bPlayBack)
        return -1;
    return NotAvailable("CPreview::ResumePlayBack");
}

int CPreview::SetPlayBackScale(double)
{
    if (!m_bPlayBack)
        return -1;
    return NotAvailable("CPreview::SetPlayBackScale");
}

int CPreview::SeekByRelTime(int, int)
{
    if (!m_bPlayBack)
        return -1;
    return NotAvailable("CPreview::SeekByRelTime");
}

int CPreview::SeekByAbsTime(const SgwTime *, const SgwTime *)
{
    if (!m_bPlayBack)
        return -1;
    return NotAvailable("CPreview::SeekByAbsTime");
}

int CPreview::StopPlayBack(int)
{
    return NotAvailable("CPreview::StopPlayBack");
}

CDevicePreview::CDevicePreview() = default;

CDevicePreview::~CDevicePreview() = default;

int CDevicePreview::PauseStream() { return NotAvailable("CDevicePreview::PauseStream"); }
int CDevicePreview::ResumeStream() { return NotAvailable("CDevicePreview::ResumeStream"); }
int CDevicePreview::SetStreamScale(double) { return NotAvailable("CDevicePreview::SetStreamScale"); }
int CDevicePreview::SeekStreamByRelTime(int, int) { return NotAvailable("CDevicePreview::SeekStreamByRelTime"); }
int CDevicePreview::SeekStreamByAbsTime(const SgwTime *, const SgwTime *)
{
    return NotAvailable("CDevicePreview::SeekStreamByAbsTime");
}
int CDevicePreview::StopPlayBack(int, int) { return NotAvailable("CDevicePreview::StopPlayBack"); }
