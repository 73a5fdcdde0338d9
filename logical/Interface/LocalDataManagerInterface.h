#pragma once
// The local-data manager as the plug-ins and outside libraries see it: it
// hands out the index of local pictures and clips. Slot order is binding.
namespace talvix {

class ILocalFile;

class ILocalDataManager
{
public:
    virtual ~ILocalDataManager() = default;                         // [0]
    virtual ILocalFile *GetLocalFile() = 0;                         // [1] null while none is set up
};

} // namespace talvix
