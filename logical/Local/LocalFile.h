#pragma once
// The only reader and writer of tables PictureFile and VideoFile. Writers of
// one table are serialised by that table's mutex; reads take no lock. Every
// statement runs on the one "Local" connection and binds its values.
#include <string>
#include <vector>

#include "LocalFileInterface.h"
#include "vyr/vyr.h"

namespace talvix {

class CLocalFile : public ILocalFile
{
public:
    CLocalFile() = default;
    ~CLocalFile() override = default;
    CLocalFile(const CLocalFile &) = delete;
    CLocalFile &operator=(const CLocalFile &) = delete;

    int AddVideoFile(ID camera, const std::string &fileName, const std::string &filePath,
                     const std::string &picturePath, int64_t occurTime, int64_t beginTime,
                     int64_t endTime, int fileSize) override;
    void UpdateVideoFile(const std::string &fileName, const std::string &filePath,
                         const std::string &picturePath, int64_t occurTime, int64_t beginTime,
                         int64_t endTime, int fileSize, int key) override;
    void DeleteVideoFile(int id) override;
    void DeleteVideoFileByPath(const std::string &filePath) override;
    bool GetVideoFile(VideoFileRecord &record, int id) override;
    bool GetVideoFileByPath(VideoFileRecord &record, const std::string &filePath) override;
    bool QueryVideoFiles(std::vector<VideoFileRecord> &records, ID camera, int64_t begin,
                         int64_t end) override;
    bool QueryGroupVideoFiles(std::vector<VideoFileRecord> &records, ID group, int64_t begin,
                              int64_t end) override;
    int AddPictureFile(ID camera, const std::string &fileName, const std::string &filePath,
                       int64_t occurTime, int fileSize) override;
    void DeletePictureFile(int id) override;
    bool GetPictureFile(PictureFileRecord &record, int id) override;
    bool GetPictureFileByPath(PictureFileRecord &record, const std::string &filePath) override;
    bool QueryPictureFiles(std::vector<PictureFileRecord> &records, ID camera, int64_t begin,
                           int64_t end) override;
    bool QueryGroupPictureFiles(std::vector<PictureFileRecord> &records, ID group, int64_t begin,
                                int64_t end) override;

    // The rows of the cameras, whatever their time.
    void QueryVideoFilesOfCameras(std::vector<VideoFileRecord> &records,
                                  const std::vector<ID> &cameras);
    void QueryPictureFilesOfCameras(std::vector<PictureFileRecord> &records,
                                    const std::vector<ID> &cameras);
    // A transaction on the "Local" connection.
    bool BeginTransaction();
    bool CommitTransaction();

    static const size_t kMaxNameLength = 64;
    static const size_t kMaxPathLength = 260;

    // The name cut to 64 bytes without splitting a UTF-8 character.
    static std::string CutName(const std::string &name);

private:
    void QueryVideoRange(std::vector<VideoFileRecord> &records, const std::vector<ID> &cameras,
                         int64_t begin, int64_t end);
    void QueryPictureRange(std::vector<PictureFileRecord> &records, const std::vector<ID> &cameras,
                           int64_t begin, int64_t end);

    VYR_Mutex m_videoMutex;
    VYR_Mutex m_pictureMutex;
};

} // namespace talvix
