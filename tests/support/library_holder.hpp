// Another program holding a library's write lock, as `BEGIN IMMEDIATE` in sqlite3 does.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace nivaro::testing {

class LibraryHolder {
  public:
    explicit LibraryHolder(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        hold();
    }
    ~LibraryHolder() { sqlite3_close(db_); }
    LibraryHolder(const LibraryHolder&) = delete;
    LibraryHolder& operator=(const LibraryHolder&) = delete;

    void hold() {
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_);
    }
    void release() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace nivaro::testing
