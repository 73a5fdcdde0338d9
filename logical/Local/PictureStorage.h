#pragma once
// Writes a picture held in memory to a file through the portable runtime.
#include <string>

namespace Zezoz {
class CLocationInfo;
}

namespace talvix {

class CPictureStorage
{
public:
    // Makes the folder itself first when makeFolder is true. Null data,
    // folder or path, or size 0, set last error {0, 3}; runtime failures set
    // {6, system error}. A file that could not be written whole is removed.
    bool WritePicture(unsigned char *data, unsigned int size, const char *folder, const char *path,
                      bool makeFolder);
    // Makes every folder named in folder up to its last separator first.
    bool WritePicture(unsigned char *data, unsigned int size, const char *folder, const char *path);
    // Why the last WritePicture failed, for the log: "The folder [<folder>]
    // could not be made: <error>" when the file was not written because a
    // folder it was to make could not be made (the last error then holds
    // that folder's error), else "The file [<path>] was not written:
    // <error>". Empty after a success.
    const std::string &GetFailure() const { return m_failure; }

private:
    // Writes the file; notMade names a folder it was to go in that could
    // not be made (empty when none), with that folder's system error.
    bool Write(const unsigned char *data, unsigned int size, const char *path, const std::string &notMade,
               int notMadeCode, const Zezoz::CLocationInfo &where);

    std::string m_failure;
};

} // namespace talvix
