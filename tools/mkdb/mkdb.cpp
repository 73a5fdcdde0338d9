// Build tool: mkdb <schema.sql> <database> makes a fresh database file.
// An existing database is replaced only by the build (it removes it first).
#include "DbSchema.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <schema.sql> <database>\n", argv[0]);
        return 2;
    }
    std::remove(argv[2]);
    std::string error;
    if (!talvix::dbschema::CreateDatabaseFromSchema(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "mkdb: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
