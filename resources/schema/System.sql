-- Database "System": general settings (one row), toolbar slots and the
-- client password. Column order is binding: readers take columns by position.
CREATE TABLE System (
    DisplayScale INTEGER,
    EnableToolBar INTEGER,
    NetworkPerformance INTEGER,
    PlayPerformance INTEGER,
    EnableAutoLogin INTEGER,
    EnableResumePreview INTEGER,
    EnableAutoSyncTime INTEGER,
    SyncTime TEXT,
    SnapshotPicType INTEGER,
    VideoSavedPath TEXT,
    PictureSavedPath TEXT,
    ProfileSavedPath TEXT,
    EnableDisconnectMultiStreams INTEGER,
    EnablePwdSafeTip INTEGER,
    EnableWheelControlZoom INTEGER,
    ApplicationMaximizationType INTEGER,
    DownloadFileMode INTEGER,
    EnableDeviceAutoUpgrade INTEGER,
    UpgradeServerPort INTEGER,
    EnableAutoChangeStreamType INTEGER,
    EnableHardDecode INTEGER,
    EnableHighlightShow INTEGER,
    EnableRuleShow INTEGER
);

-- One row per toolbar slot: slot number (0 to 11), shown flag, tool number.
CREATE TABLE Toolbar (
    Slot INTEGER,
    Shown INTEGER,
    Tool INTEGER
);

CREATE TABLE ClientPassword (
    ID INTEGER PRIMARY KEY,
    Password TEXT NOT NULL DEFAULT '',
    IsFirstLogin INTEGER NOT NULL DEFAULT 0,
    AutoLogin INTEGER NOT NULL DEFAULT 0
);
