/*
 * Keeps an index of video clips and pictures in the VideoFile and PictureFile tables, reached
 * through the shared CLocalDBConn. Methods bind their values to placeholders in the SQL, and
 * result rows become records in ReadVideoRow and ReadPictureRow. Queries for a group first turn it
 * into camera IDs through CGroupManager, then share the range query used for a single camera.
 * Times are written as text, and writes to each table are serialized by that table's own mutex.
 */
#include "LocalFile.h"

#include "BaseDBConn.h"
#include "GroupManager.h"
#include "zezoz/Singleton.h"
#include "zezoz/TimeUtil.h"

namespace talvix {

namespace {
CLocalDBConn *LocalDB()
{
    return Zezoz::CSingleton<CLocalDBConn>::Instance();
}

// Stored times and query bounds both pass through here, so they have the same format and can be
// compared as text.
std::string TimeText(int64_t t)
{
    return Zezoz::TimeUtil::TimeT2StrDatetime(t);
}
int64_t TimeOfText(const std::string &text)
{
    return Zezoz::TimeUtil::StrDatetime2TimeT(text);
}

// Camera IDs are stored as the signed value of their 32 bits; queries bind
// them the same way so that every ID finds its rows.
int CameraValue(ID camera)
{
    return static_cast<int>(camera);
}

bool PathTooLong(const std::string &path)
{
    return path.size() > CLocalFile::kMaxPathLength;
}

// "(1 != 1 OR CameraID = ? ...)": an empty list matches no row.
std::string CameraCondition(const std::vector<ID> &cameras, TableStore::CBindings &bindings)
{
    std::string condition = "(1 != 1";
    for (ID camera : cameras) {
        condition += " OR CameraID = ?";
        bindings.emplace_back(CameraValue(camera));
    }
    condition += ")";
    return condition;
}

// Times as text here; the range queries read them through GetDateTime.
VideoFileRecord ReadVideoRow(const TableStore::CSQRuda3Recordset &rs, bool timesByDateTime)
{
    VideoFileRecord r;
    r.ID = rs.GetInt(0);
    r.CameraID = rs.GetInt(1);
    r.FileName = rs.GetString(2);
    r.FilePath = rs.GetString(3);
    r.PicturePath = rs.GetString(4);
    if (timesByDateTime) {
        r.OccurTime = rs.GetDateTime(5);
        r.BeginTime = rs.GetDateTime(6);
        r.EndTime = rs.GetDateTime(7);
    } else {
        r.OccurTime = TimeOfText(rs.GetString(5));
        r.BeginTime = TimeOfText(rs.GetString(6));
        r.EndTime = TimeOfText(rs.GetString(7));
    }
    r.FileSize = rs.GetInt(8);
    return r;
}

// The time through GetDateTime here; the range query reads it as text.
PictureFileRecord ReadPictureRow(const TableStore::CSQRuda3Recordset &rs, bool timeByDateTime)
{
    PictureFileRecord r;
    r.ID = rs.GetInt(0);
    r.CameraID = rs.GetInt(1);
    r.FileName = rs.GetString(2);
    r.FilePath = rs.GetString(3);
    r.OccurTime = timeByDateTime ? rs.GetDateTime(4) : TimeOfText(rs.GetString(4));
    r.FileSize = rs.GetInt(5);
    return r;
}

// The new row's ID from an INSERT ... RETURNING ID, or -1.
int InsertedID(const std::string &sql, const TableStore::CBindings &bindings)
{
    TableStore::CSQRuda3Recordset rs;
    if (!LocalDB()->Execute(sql, bindings, rs) || rs.IsEOF())
        return -1;
    return rs.GetInt(0);
}

// The group's camera IDs in the group's order; false when no group has the ID.
bool CamerasOfGroup(ID group, std::vector<ID> &ids)
{
    std::vector<CameraRef> cameras;
    if (!Zezoz::CSingleton<CGroupManager>::Instance()->GetCameras(group, cameras))
        return false;
    for (const CameraRef &camera : cameras)
        ids.push_back(camera->GetID());
    return true;
}
} // namespace

// Shortens a name to at most kMaxNameLength bytes without splitting a UTF-8 character.
std::string CLocalFile::CutName(const std::string &name)
{
    if (name.size() <= kMaxNameLength)
        return name;
    // name[n] is the first byte to be dropped, and it exists because the name is longer than the
    // limit. If a three-byte character starts at limit - 1, name[limit] is a continuation byte, n
    // steps back once to the lead byte, and the whole character is left out. If name[limit] starts
    // a character, the cut stays at the limit.
    size_t n = kMaxNameLength;
    // A continuation byte at the cut belongs to a character begun before it.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    return name.substr(0, n);
}

// ---------------------------------------------------------------- clips

int CLocalFile::AddVideoFile(ID camera, const std::string &fileName, const std::string &filePath,
                             const std::string &picturePath, int64_t occurTime, int64_t beginTime,
                             int64_t endTime, int fileSize)
{
    // A path over the limit is refused, not cut like the name, because a shortened path would no
    // longer lead to its file. The check comes before the lock, so a refused call does not wait.
    if (PathTooLong(filePath) || PathTooLong(picturePath))
        return -1;
    VYR_Guard guard(m_videoMutex);
    return InsertedID(
        "INSERT INTO VideoFile (CameraID, FileName, FilePath, PicturePath, OccurTime, "
        "BeginTime, EndTime, FileSize) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID ",
        {CameraValue(camera), CutName(fileName), filePath, picturePath, TimeText(occurTime),
         TimeText(beginTime), TimeText(endTime), fileSize});
}

// Rewrites the row whose ID is key, leaving its CameraID as it was. An overlong path leaves the
// row unchanged and is not reported to the caller. The bindings follow the order of the SET list,
// with key last for the WHERE clause.
void CLocalFile::UpdateVideoFile(const std::string &fileName, const std::string &filePath,
                                 const std::string &picturePath, int64_t occurTime,
                                 int64_t beginTime, int64_t endTime, int fileSize, int key)
{
    if (PathTooLong(filePath) || PathTooLong(picturePath))
        return;
    VYR_Guard guard(m_videoMutex);
    LocalDB()->Execute("UPDATE VideoFile SET FileName = ?, FilePath = ?, PicturePath = ?, "
                       "OccurTime = ?, BeginTime = ?, EndTime = ?, FileSize = ? WHERE ID = ? ",
                       {CutName(fileName), filePath, picturePath, TimeText(occurTime),
                        TimeText(beginTime), TimeText(endTime), fileSize, key});
}

// Removes the index row only; the clip's file is not touched here.
void CLocalFile::DeleteVideoFile(int id)
{
    VYR_Guard guard(m_videoMutex);
    LocalDB()->Execute("DELETE FROM VideoFile WHERE ID = ? ", {id});
}

// Matches the exact path text and removes all rows that carry it.
void CLocalFile::DeleteVideoFileByPath(const std::string &filePath)
{
    VYR_Guard guard(m_videoMutex);
    LocalDB()->Execute("DELETE FROM VideoFile WHERE FilePath = ? ", {filePath});
}

bool CLocalFile::GetVideoFile(VideoFileRecord &record, int id)
{
    TableStore::CSQRuda3Recordset rs;
    LocalDB()->Execute("SELECT * FROM VideoFile WHERE ID = ? ", {id}, rs);
    // No row means an unknown ID, and record keeps its former contents.
    if (rs.IsEOF())
        return false;
    record = ReadVideoRow(rs, false);
    return true;
}

// If several rows share the path, the first one returned is used; the statement sets no order.
bool CLocalFile::GetVideoFileByPath(VideoFileRecord &record, const std::string &filePath)
{
    TableStore::CSQRuda3Recordset rs;
    LocalDB()->Execute("SELECT * FROM VideoFile WHERE FilePath = ? ", {filePath}, rs);
    if (rs.IsEOF())
        return false;
    record = ReadVideoRow(rs, false);
    return true;
}

// Returns true even when nothing matches; an empty records tells the caller so.
bool CLocalFile::QueryVideoFiles(std::vector<VideoFileRecord> &records, ID camera, int64_t begin,
                                 int64_t end)
{
    QueryVideoRange(records, std::vector<ID>{camera}, begin, end);
    return true;
}

bool CLocalFile::QueryGroupVideoFiles(std::vector<VideoFileRecord> &records, ID group,
                                      int64_t begin, int64_t end)
{
    std::vector<ID> cameras;
    // False means the group is unknown. A known group without cameras still returns true, and no
    // query is run for it.
    if (!CamerasOfGroup(group, cameras))
        return false;
    if (!cameras.empty())
        QueryVideoRange(records, cameras, begin, end);
    return true;
}

// Both bounds are included; the times compare as text, which sorts in time
// order.
void CLocalFile::QueryVideoRange(std::vector<VideoFileRecord> &records,
                                 const std::vector<ID> &cameras, int64_t begin, int64_t end)
{
    records.clear();
    TableStore::CBindings bindings;
    // The camera IDs are bound while the SQL is built, and the two times follow. For cameras 3 and
    // 7 the four placeholders receive 3, 7, the begin text and the end text. A begin later than
    // end matches no row.
    const std::string sql = "SELECT * FROM VideoFile WHERE " + CameraCondition(cameras, bindings) +
                            " AND OccurTime >= ? " + " AND OccurTime <= ? ";
    bindings.emplace_back(TimeText(begin));
    bindings.emplace_back(TimeText(end));
    TableStore::CSQRuda3Recordset rs;
    LocalDB()->Execute(sql, bindings, rs);
    // Rows come in the order the database returns them, as the statement has no ORDER BY.
    for (; !rs.IsEOF(); rs.Next())
        records.push_back(ReadVideoRow(rs, true));
}

// Finds clips of the given cameras whatever their time. An empty list leaves records empty,
// through the condition that matches nothing.
void CLocalFile::QueryVideoFilesOfCameras(std::vector<VideoFileRecord> &records,
                                          const std::vector<ID> &cameras)
{
    records.clear();
    TableStore::CBindings bindings;
    const std::string sql = "SELECT * FROM VideoFile WHERE " + CameraCondition(cameras, bindings);
    TableStore::CSQRuda3Recordset rs;
    LocalDB()->Execute(sql, bindings, rs);
    for (; !rs.IsEOF(); rs.Next())
        records.push_back(ReadVideoRow(rs, false));
}

// ---------------------------------------------------------------- pictures

int CLocalFile::AddPictureFile(ID camera, const std::string &fileName, const std::string &filePath,
                               int64_t occurTime, int fileSize)
{
    if (PathTooLong(filePath))
        return -1;
    // Pictures have a mutex of their own, so adding one does not wait here for a clip being
    // written.
    VYR_Guard guard(m_pictureMutex);
    return InsertedID(
        "INSERT INTO PictureFile (CameraID, FileName, FilePath, OccurTime, FileSize) "
        "VALUES (?, ?, ?, ?, ?) RETURNING ID ",
        {CameraValue(camera), CutName(fileName), filePath, TimeText(occurTime), fileSize});
}

// As with clips, only the row goes and the picture's file stays.
void CLocalFile::DeletePictureFile(int id)
{
    VYR_Guard guard(m_pictureMutex);
    LocalDB()->Execute("DELETE FROM PictureFile WHERE ID = ? ", {id});
}

bool CLocalFile::GetPictureFile(PictureFileRecord &record, int id)
{
    TableStore::CSQRuda3Recordset rs;
    LocalDB()->Execute("SELECT * FROM PictureFile WHERE ID = ? ", {id}, rs);
    if (rs.IsEOF())
        return false;
    record = ReadPictureRow(rs, true);
    return true;
}

// Compares the path text exactly; when no row has it, record is left as it was.
bool CLocalFile::GetPictureFileByPath(PictureFileRecord &record, const std::string &filePath)
{
    TableStore::CSQRuda3Recordset rs;
    LocalDB()->Execute("SELECT * FROM PictureFile WHERE FilePath = ? ", {filePath}, rs);
    if (rs.IsEOF())
        return false;
    record = ReadPictureRow(rs, true);
    return true;
}

bool CLocalFile::QueryPictureFiles(std::vector<PictureFileRecord> &records, ID camera,
                                   int64_t begin, int64_t end)
{
    QueryPictureRange(records, std::vector<ID>{camera}, begin, end);
    return true;
}

// Works as QueryGroupVideoFiles does, including the true result for a known group without cameras.
bool CLocalFile::QueryGroupPictureFiles(std::vector<PictureFileRecord> &records, ID group,
                                        int64_t begin, int64_t end)
{
    std::vector<ID> cameras;
    if (!CamerasOfGroup(group, cameras))
        return false;
    if (!cameras.empty())
        QueryPictureRange(records, cameras, begin, end);
    return true;
}

// Picture counterpart of QueryVideoRange: both bounds are included, and the camera values must be
// bound before the times.
void CLocalFile::QueryPictureRange(std::vector<PictureFileRecord> &records,
                                   const std::vector<ID> &cameras, int64_t begin, int64_t end)
{
    records.clear();
    TableStore::CBindings bindings;
    const std::string sql = "SELECT * FROM PictureFile WHERE " +
                            CameraCondition(cameras, bindings) + " AND OccurTime >= ? " +
                            " AND OccurTime <= ? ";
    bindings.emplace_back(TimeText(begin));
    bindings.emplace_back(TimeText(end));
    TableStore::CSQRuda3Recordset rs;
    LocalDB()->Execute(sql, bindings, rs);
    for (; !rs.IsEOF(); rs.Next())
        records.push_back(ReadPictureRow(rs, false));
}

// Takes pictures of any time, and clears records first so that results of an earlier query do not
// remain.
void CLocalFile::QueryPictureFilesOfCameras(std::vector<PictureFileRecord> &records,
                                            const std::vector<ID> &cameras)
{
    records.clear();
    TableStore::CBindings bindings;
    const std::string sql = "SELECT * FROM PictureFile WHERE " + CameraCondition(cameras, bindings);
    TableStore::CSQRuda3Recordset rs;
    LocalDB()->Execute(sql, bindings, rs);
    for (; !rs.IsEOF(); rs.Next())
        records.push_back(ReadPictureRow(rs, true));
}

// ---------------------------------------------------------------- transactions

bool CLocalFile::BeginTransaction()
{
    return LocalDB()->Begin();
}
bool CLocalFile::CommitTransaction()
{
    return LocalDB()->Commit();
}

} // namespace talvix
