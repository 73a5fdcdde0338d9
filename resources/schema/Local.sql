-- Database "Local": the index of pictures and clips on the local disk.
-- Column order is binding. IDs are given by the database and only grow.
CREATE TABLE PictureFile (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    CameraID INTEGER NOT NULL DEFAULT -1,
    FileName TEXT NOT NULL DEFAULT '',
    FilePath TEXT NOT NULL DEFAULT '',
    OccurTime TEXT NOT NULL DEFAULT '',
    FileSize INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX PictureByTime ON PictureFile (OccurTime);
CREATE INDEX PictureByPath ON PictureFile (FilePath);

CREATE TABLE VideoFile (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    CameraID INTEGER NOT NULL DEFAULT -1,
    FileName TEXT NOT NULL DEFAULT '',
    FilePath TEXT NOT NULL DEFAULT '',
    PicturePath TEXT NOT NULL DEFAULT '',
    OccurTime TEXT NOT NULL DEFAULT '',
    BeginTime TEXT NOT NULL DEFAULT '',
    EndTime TEXT NOT NULL DEFAULT '',
    FileSize INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX VideoByTime ON VideoFile (OccurTime);
CREATE INDEX VideoByPath ON VideoFile (FilePath);
