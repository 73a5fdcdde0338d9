// Holds the write lock of a database file as another program would: opens
// it, begins a write transaction, prints "held" and waits until its standard
// input closes; then rolls back and ends. With "exclusive" after the file it
// holds the whole file (exclusive locking mode), so that no other
// connection can even read it; with "read" only a reader's lock, in a read
// transaction; with "flock" only a whole-file flock(), as a program that
// knows nothing of SQLite takes it. Exit status 1 when the lock could not be taken, 2 on wrong
// usage.
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv)
{
    const char *hold = argc == 3 ? argv[2] : "";
    const bool exclusive = std::strcmp(hold, "exclusive") == 0;
    const bool reader = std::strcmp(hold, "read") == 0;
    const bool flocks = std::strcmp(hold, "flock") == 0;
    if (argc != 2 && !exclusive && !reader && !flocks) {
        std::fprintf(stderr, "usage: %s <database file> [exclusive | read | flock]\n", argv[0]);
        return 2;
    }
    char buffer[64];
    if (flocks) {
        const int fd = open(argv[1], O_RDWR | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
            return 1;
        std::puts("held");
        std::fflush(stdout);
        while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        close(fd);
        return 0;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    const char *begin = exclusive ? "BEGIN EXCLUSIVE"
                        : reader  ? "BEGIN; SELECT count(*) FROM sqlite_master"
                                  : "BEGIN IMMEDIATE";
    if ((exclusive && sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) ||
        sqlite3_exec(db, begin, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
