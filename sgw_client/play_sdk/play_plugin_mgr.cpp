#include "play_plugin_mgr.h"

#include "../sgw_client_frame.h"

// No run-time library is loaded yet, so every guard reports its library
// missing.
void LoadRunTimeLibraries() {}

int Tapline_InitLib(const uint16_t *)
{
    sgw::SetLastError(SGW_ERR_STREAM_LIB_MISSING);
    return -1;
}

int Tapline_FiniLib()
{
    sgw::SetLastError(SGW_ERR_STREAM_LIB_MISSING);
    return -1;
}

int SPLAY_Init()
{
    sgw::SetLastError(SGW_ERR_PLAY_LIB_MISSING);
    return -1;
}

int SPLAY_Fini()
{
    sgw::SetLastError(SGW_ERR_PLAY_LIB_MISSING);
    return -1;
}

void CPlaySDKMgr::UnloadAll() {}

void CPlaySDKMgr::Destroy() {}
