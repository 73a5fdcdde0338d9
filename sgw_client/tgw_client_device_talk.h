#pragma once
// A voice talk with a device over a long connection of its own.
#include "sgw_client.h"

class CDeviceTalk
{
public:
    CDeviceTalk();
    virtual ~CDeviceTalk();
};
