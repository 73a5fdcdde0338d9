#include "tgw_client_device_talk.h"

CDeviceTalk::CDeviceTalk() = default;

CDeviceTalk::~CDeviceTalk() = default;
