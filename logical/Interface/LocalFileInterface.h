#pragma once
// The index of pictures and clips on the local disk, as the local picture and
// clip windows, the plug-ins and the outside capture and record libraries see
// it. Outside callers use the operations by position: slot order is binding.
#include <cstdint>
#include <string>
#include <vector>

#include "CommonTypes.h"

namespace talvix {

// One row of table PictureFile. Times are seconds since 1970-01-01 UTC.
struct PictureFileRecord
{
    int ID = -1;
    int CameraID = -1;
    std::string FileName;
    std::string FilePath;
    int64_t OccurTime = -1;
    int FileSize = 0;
};

// One row of table VideoFile.
struct VideoFileRecord
{
    int ID = -1;
    int CameraID = -1;
    std::string FileName;
    std::string FilePath;
    std::string PicturePath;
    int64_t OccurTime = -1;
    int64_t BeginTime = -1;
    int64_t EndTime = -1;
    int FileSize = 0;
};

// Names are kept to 64 bytes (cut at a whole UTF-8 character); a path longer
// than 260 bytes is refused, never cut. Adds answer the new row's ID or -1.
// Range queries include both bounds.
class ILocalFile
{
public:
    virtual ~ILocalFile() = default; // [0]
    virtual int AddVideoFile(ID camera, const std::string &fileName, const std::string &filePath,
                             const std::string &picturePath, int64_t occurTime, int64_t beginTime,
                             int64_t endTime, int fileSize) = 0; // [1]
    // Rewrites the clip whose row ID is key.
    virtual void UpdateVideoFile(const std::string &fileName, const std::string &filePath,
                                 const std::string &picturePath, int64_t occurTime,
                                 int64_t beginTime, int64_t endTime, int fileSize,
                                 int key) = 0;                                        // [2]
    virtual void DeleteVideoFile(int id) = 0;                                         // [3]
    virtual void DeleteVideoFileByPath(const std::string &filePath) = 0;              // [4]
    virtual bool GetVideoFile(VideoFileRecord &record, int id) = 0;                   // [5]
    virtual bool GetVideoFileByPath(VideoFileRecord &record, const std::string &filePath) = 0; // [6]
    virtual bool QueryVideoFiles(std::vector<VideoFileRecord> &records, ID camera, int64_t begin,
                                 int64_t end) = 0; // [7]
    virtual bool QueryGroupVideoFiles(std::vector<VideoFileRecord> &records, ID group,
                                      int64_t begin, int64_t end) = 0; // [8]
    virtual int AddPictureFile(ID camera, const std::string &fileName, const std::string &filePath,
                               int64_t occurTime, int fileSize) = 0; // [9]
    virtual void DeletePictureFile(int id) = 0;                       // [10]
    virtual bool GetPictureFile(PictureFileRecord &record, int id) = 0; // [11]
    virtual bool GetPictureFileByPath(PictureFileRecord &record,
                                      const std::string &filePath) = 0; // [12]
    virtual bool QueryPictureFiles(std::vector<PictureFileRecord> &records, ID camera,
                                   int64_t begin, int64_t end) = 0; // [13]
    virtual bool QueryGroupPictureFiles(std::vector<PictureFileRecord> &records, ID group,
                                        int64_t begin, int64_t end) = 0; // [14]
};

} // namespace talvix
