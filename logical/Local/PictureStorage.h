#pragma once
// Writes a picture held in memory to a file through the portable runtime.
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
};

} // namespace talvix
