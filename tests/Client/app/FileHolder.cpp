// Holds the SQLite file named by its first argument until its input closes, as another program writing the
// catalogue does: the other program of the held-catalogue tests. The second argument says how: "exclusive"
// (the default: nothing else reads or writes), "write" (a transaction that wrote: others read, none
// writes), "wal" (the file switched to write-ahead logging, then a transaction that wrote). A third
// argument lets go by itself after that many milliseconds.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    const char* how = argc > 2 ? argv[2] : "exclusive";
    const bool wal = std::strcmp(how, "wal") == 0;
    if (wal && sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 1;
    }
    const char* take = std::strcmp(how, "exclusive") == 0
                           ? "BEGIN EXCLUSIVE"
                           : "BEGIN IMMEDIATE; CREATE TABLE OTHER_PROGRAMS_WORK (ID INTEGER)";
    if (sqlite3_exec(db, take, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    if (argc > 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    while (std::getchar() != EOF) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
