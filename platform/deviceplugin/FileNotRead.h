#pragma once
// Why a file of the plug-in's (its database, its key) that is there was not
// read: the error that kept it from being opened or read, or that it is no
// regular file (a FIFO is never waited on). The plug-in tells it as the
// program tells every working file it could not read.
namespace DevicePlugin {

struct FileNotRead
{
    int error = 0;
    bool notRegular = false;

    bool IsSet() const { return error != 0 || notRegular; }
};

} // namespace DevicePlugin
