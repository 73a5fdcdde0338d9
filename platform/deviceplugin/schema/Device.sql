-- The devices the device plug-in keeps for the client, and their channels.
-- Password holds the sealed password (never the password itself).
CREATE TABLE Device (
    GUID TEXT PRIMARY KEY NOT NULL,
    Name TEXT NOT NULL,
    Address TEXT NOT NULL,
    Port INTEGER NOT NULL,
    UserName TEXT NOT NULL,
    Password TEXT NOT NULL,
    Serial TEXT NOT NULL UNIQUE,
    MAC TEXT NOT NULL DEFAULT '',
    DeviceClass INTEGER NOT NULL DEFAULT 1,
    TypeCode INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE Channel (
    GUID TEXT PRIMARY KEY NOT NULL,
    DeviceGUID TEXT NOT NULL,
    Number INTEGER NOT NULL,
    Name TEXT NOT NULL,
    Enabled INTEGER NOT NULL DEFAULT 1,
    UNIQUE (DeviceGUID, Number)
);

-- Devices that came through the cloud account: Mode 3 added by cloud serial
-- and verification code (the device's Password holds the sealed code; it is
-- reached through the cloud), Mode 1 handed over after a test login through
-- the cloud DDNS, with its domain.
CREATE TABLE CloudDevice (
    DeviceGUID TEXT PRIMARY KEY NOT NULL,
    Mode INTEGER NOT NULL,
    Domain TEXT NOT NULL DEFAULT ''
);
