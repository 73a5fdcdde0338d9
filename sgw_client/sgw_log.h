#pragma once
// The library's log: one active sink (file, console or TCP log server)
// behind SgwLogPrint. Lines from different threads never interleave.
#include <cstdio>
#include <string>

enum SgwLogSinkKind {
    SGW_LOG_SINK_FILE = 0,
    SGW_LOG_SINK_CONSOLE = 1,
    SGW_LOG_SINK_TCP = 2,
};

// Open record of the file sink. Mode 3 rolls the write position back to the
// start of the file at rollbackSize bytes; 2 appends; other values truncate.
struct SgwLogFileRecord
{
    const char *path;
    int mode;
    int rollbackSize;
};

// Open record of the TCP sink.
struct SgwLogTcpRecord
{
    const char *serverIp;
    int port;
};

// The console sink's record is the stream itself (stdout or stderr).
// 0 on success, -1 on failure (then no sink is active); kinds above 2 open
// nothing and return 0.
int SgwLogOpen(int kind, const void *record);
void SgwLogClose();
// Each writes through the active sink, opening the console sink on standard
// output first when none is active; -1 when even that fails.
int SgwLogPrint(int level, const char *tag, const char *file, const char *func, int line, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
int SgwLogBegin(const char *text);
int SgwLogEnd(const char *text, int number);

// Makes every missing folder of path; the path with "/" separators goes to
// out. 0 on success; -1 for a null path, a path of 1024 characters or more,
// or a folder that cannot be made.
int MakeLogFolders(const char *path, std::string *out);

// Settings read from "log_config.xml".
struct SgwLogSettings
{
    int rollbackMode = 1;          // 1: roll back at the size
    int rollbackSize = 52428800;   // bytes
    std::string logFileName;       // empty: the file sink fails, lines go to the console
};

// Reads the file into the settings; a missing file or element ends the
// reading and keeps what was read before. Folders and names stay inside the
// current folder: absolute names and ".." are refused.
void ReadLogConfig(const char *path, SgwLogSettings *settings);

// Which sink is active: -1 none, else its kind.
int SgwLogActiveSinkKind();

#define SGW_LOG_BASENAME(path) (__builtin_strrchr(path, '/') ? __builtin_strrchr(path, '/') + 1 : (path))
#define SGWLOG(level, func, ...) SgwLogPrint((level), "", SGW_LOG_BASENAME(__FILE__), (func), __LINE__, __VA_ARGS__)
