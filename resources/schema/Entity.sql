-- Database "Entity": the logic layer's groups, cameras, views and custom splits.
-- Column order is binding: readers take SELECT * columns by position.
CREATE TABLE Camera (
    ID INTEGER PRIMARY KEY,
    GroupID INTEGER NOT NULL DEFAULT -1,
    Name TEXT NOT NULL DEFAULT '',
    StreamType INTEGER NOT NULL DEFAULT 0,
    ProtocolType INTEGER NOT NULL DEFAULT 0,
    Sequence INTEGER NOT NULL DEFAULT -1,
    RotateType INTEGER NOT NULL DEFAULT 0,
    ChannelGUID TEXT NOT NULL DEFAULT '',
    PlaybackStreamType INTEGER NOT NULL DEFAULT 0,
    VideoLevel INTEGER NOT NULL DEFAULT 2,
    StreamProtocolType INTEGER NOT NULL DEFAULT 0,
    StreamTypeDisplay INTEGER NOT NULL DEFAULT 7
);
CREATE INDEX CameraByGroup ON Camera (GroupID, Sequence);

-- A new group's row does not set Sequence; the largest value keeps groups
-- whose places were never saved after the saved ones.
CREATE TABLE Grouping (
    ID INTEGER PRIMARY KEY,
    Name TEXT NOT NULL DEFAULT '',
    DeviceGUID TEXT NOT NULL DEFAULT '',
    Sequence INTEGER NOT NULL DEFAULT 2147483647
);

CREATE TABLE ViewInfo (
    ID INTEGER PRIMARY KEY,
    Name TEXT NOT NULL DEFAULT '',
    ViewType INTEGER NOT NULL DEFAULT 0,
    SplitType INTEGER NOT NULL DEFAULT 0,
    CameraIDs TEXT NOT NULL DEFAULT '',
    CustomSplitID INTEGER NOT NULL DEFAULT -1
);

CREATE TABLE CustomSplit (
    ID INTEGER PRIMARY KEY,
    GridNum INTEGER NOT NULL DEFAULT 0,
    RowStretch INTEGER NOT NULL DEFAULT 0,
    ColumnStretch INTEGER NOT NULL DEFAULT 0,
    GridPositions TEXT NOT NULL DEFAULT ''
);
