// Builds an empty collection database from the schema file. An existing
// database is left alone so that a rebuild never wipes a collection.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    // Exactly two arguments; a wrong count exits with 2, every other failure with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s schema.sql db.dat\n", argv[0]);
        return 2;
    }
    const std::filesystem::path target = argv[2];
    // An existing target counts as success, before the schema file is even read.
    if (std::filesystem::exists(target))
        return 0;
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream sql;
    sql << in.rdbuf();
    // The database is built under target plus ".new" and renamed only after the whole schema has
    // run, so a failed run never leaves a half-built file at target.
    const std::filesystem::path temp = target.string() + ".new";
    // A file left by an earlier failed run is removed so the schema runs on an empty database.
    std::filesystem::remove(temp);
    sqlite3* db = nullptr;
    if (sqlite3_open(temp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s\n", temp.c_str());
        sqlite3_close(db);
        return 1;
    }
    char* error = nullptr;
    // sqlite3_exec runs each statement in the text in order and stops at the first error.
    const int rc = sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "schema failed: %s\n", error ? error : "?");
        sqlite3_free(error);
        sqlite3_close(db);
        std::filesystem::remove(temp);
        return 1;
    }
    sqlite3_close(db);
    std::filesystem::rename(temp, target);
    return 0;
}
