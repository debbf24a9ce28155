// The lab library on a server: each computer's own library syncs with a real PostgreSQL 15
// server started for the test; the server ends with the union, every library gets what the
// others sent, nothing is copied twice, and each library's history stays a valid chain.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/labserver/library_sync.hpp"
#include "core/labserver/server_schema.hpp"
#include "core/library/sqlite_library.hpp"
#include "support/cli_outcome.hpp"
#include "support/pg_test_server.hpp"
#include "support/sample_download.hpp"
#include "support/scoped_data_home.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::labserver {
namespace {

using library::ChangeStamp;
using library::Library;
using library::LibraryError;
using library::open_sqlite_library;
using library::SyncOutbox;
using testing::TempDir;

ChangeStamp stamp(const std::string& computer, const std::string& at = "2026-03-02T10:00:00Z") {
    return ChangeStamp{at, "+01:00", "tech", computer, ""};
}

// The first value of a query on a library file, read by hand.
std::int64_t sqlite_number(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    std::int64_t v = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
}

// Runs SQL on a library file by hand, as another tool would.
void by_hand(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// One computer: its own library, where the programs keep it (for the commands).
struct Pc {
    TempDir home;
    std::string path;
    Pc() {
        std::filesystem::create_directories(home / testing::kDataSubfolder);
        path = (home / testing::kDataSubfolder / "library.sqlite3").string();
    }
    std::unique_ptr<Library> lib() const { return open_sqlite_library(path); }
    SyncReport sync(const std::string& uri) const {
        SyncOutbox local(path);
        PgConnection server(uri);
        return sync_library(local, server);
    }
    testing::CliOutcome cli(const std::vector<std::string>& args) const {
        testing::ScopedDataHome data(home.path().string());
        return testing::run_cli(cli::run_library, args);
    }
};

std::size_t total(const SyncCounts& c) {
    return c.datasets + c.sources + c.rows;
}

class LabServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::PgTestServer::available())
            GTEST_SKIP() << "PostgreSQL 15 is not installed (scripts/install-deps.sh)";
        server = std::make_unique<testing::PgTestServer>();
    }
    std::int64_t on_server(const std::string& table) {
        return std::stoll(server->admin("SELECT count(*) FROM nivaro." + table));
    }
    std::unique_ptr<testing::PgTestServer> server;
    std::vector<Dataset> d = testing::four_datasets();
};

// Two computers that received some of the same datasets end with the union, on both and on
// the server: each dataset once, with the sources and receipts of both; a second round moves
// nothing.
TEST_F(LabServerTest, TwoComputersEndWithTheUnionAndNoCopies) {
    Pc a, b;
    a.lib()->record({d[0], d[1], d[2]}, {"a.txt", "2026-03-01T09:00:00Z"}, stamp("PC-A"));
    b.lib()->record({d[1], d[2], d[3]}, {"b.txt", "2026-03-01T11:00:00Z"}, stamp("PC-B"));
    a.sync(server->uri());
    const SyncReport first = b.sync(server->uri());
    EXPECT_EQ(first.fetched.datasets, 1u);  // the two it held already are not copied
    EXPECT_EQ(first.fetched.rows, 3u);
    EXPECT_EQ(a.sync(server->uri()).fetched.datasets, 1u);
    EXPECT_EQ(on_server("datasets"), 4);
    EXPECT_EQ(on_server("sources"), 6);
    EXPECT_EQ(on_server("history"), 6);  // three receipts on each computer
    for (const Pc* pc : {&a, &b}) {
        auto lib = pc->lib();
        EXPECT_EQ(lib->list({}).size(), 4u);
        EXPECT_EQ(sqlite_number(pc->path, "SELECT count(*) FROM sources"), 6);
        const auto rows = lib->history({});
        ASSERT_EQ(rows.size(), 6u);
        std::multiset<std::string> computers;
        for (const auto& r : rows) computers.insert(r.stamp.computer);
        EXPECT_EQ(computers.count("PC-A"), 3u);
        EXPECT_EQ(computers.count("PC-B"), 3u);
        EXPECT_EQ(lib->verify().problem, "");
        EXPECT_EQ(lib->verify().datasets, 4u);
    }
    for (const Pc* pc : {&a, &b}) {
        const SyncReport again = pc->sync(server->uri());
        EXPECT_EQ(total(again.sent) + total(again.fetched), 0u);
    }
    EXPECT_EQ(on_server("history"), 6);
}

// Two computers change the label of one dataset before either syncs: both changes stay in
// every history, and the one the server took last is in effect everywhere, whichever
// computer wrote its change first.
TEST_F(LabServerTest, EditsOfOneDatasetOnTwoComputersKeepBothAndTheServersLastWins) {
    for (const bool a_sends_first : {true, false}) {
        SCOPED_TRACE(a_sends_first);
        Pc a, b;
        const std::int64_t ia = a.lib()->record({d[0]}, {"a.txt", ""}, stamp("PC-A"))[0].id;
        a.sync(server->uri());
        b.sync(server->uri());
        const std::int64_t ib = *b.lib()->find(d[0]);
        a.lib()->save_edit(ia, {key::kLabel, "from A"}, stamp("PC-A", "2026-03-02T10:00:00Z"));
        b.lib()->save_edit(ib, {key::kLabel, "from B"}, stamp("PC-B", "2026-03-02T09:00:00Z"));
        const Pc& first = a_sends_first ? a : b;
        const Pc& second = a_sends_first ? b : a;
        first.sync(server->uri());
        second.sync(server->uri());
        first.sync(server->uri());
        const std::string effective = a_sends_first ? "from B" : "from A";
        for (const auto& [pc, id] : {std::pair{&a, ia}, std::pair{&b, ib}}) {
            auto lib = pc->lib();
            std::set<std::string> labels;
            for (const auto& r : lib->history({id}))
                if (r.key == key::kLabel) labels.insert(r.after);
            EXPECT_EQ(labels, (std::set<std::string>{"from A", "from B"}));
            EXPECT_EQ(text_or_empty(lib->dataset(id)->header, key::kLabel), effective);
            EXPECT_EQ(lib->list({})[0].label, effective);
            EXPECT_EQ(lib->verify().problem, "");
        }
        server->admin("DROP SCHEMA nivaro CASCADE");
    }
}

// The server lost halfway through a sync, stopped, and a sync whose end the computer never
// learnt: nothing sent is lost, and nothing is sent twice.
TEST_F(LabServerTest, AServerLostMidSyncOrARetryLosesAndDoublesNothing) {
    Pc a, b;
    const auto ids = a.lib()->record(d, {"a.txt", ""}, stamp("PC-A"));
    a.lib()->save_edit(ids[1].id, {key::kLabel, "site 1"}, stamp("PC-A"));
    {
        PgConnection admin(server->uri());
        ensure_server_schema(admin);
    }
    // The server's connection ends when the label arrives, after the datasets and receipts.
    server->admin(
        "CREATE FUNCTION nivaro.cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF NEW.key = 'Label' THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF;"
        " RETURN NEW; END $$;"
        "CREATE TRIGGER cut BEFORE INSERT ON nivaro.history FOR EACH ROW"
        " EXECUTE FUNCTION nivaro.cut()");
    try {
        a.sync(server->uri());
        ADD_FAILURE() << "the sync went through";
    } catch (const LibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("lost"), std::string::npos) << e.what();
    }
    EXPECT_EQ(on_server("datasets"), 0);
    EXPECT_EQ(SyncOutbox(a.path).unsent().rows, 5u);
    server->admin("DROP TRIGGER cut ON nivaro.history");

    server->stop();
    EXPECT_THROW(a.sync(server->uri()), LibraryError);
    server->start();
    EXPECT_EQ(a.sync(server->uri()).sent.rows, 5u);
    // As if the computer had died after the server committed, before it noted what it sent.
    by_hand(a.path,
            "DELETE FROM server_order; DELETE FROM server_datasets;"
            " DELETE FROM server_sources; DELETE FROM server_marks"
            " WHERE name <> 'server library'");
    EXPECT_EQ(SyncOutbox(a.path).unsent().rows, 5u);
    a.sync(server->uri());
    a.sync(server->uri());
    b.sync(server->uri());
    EXPECT_EQ(on_server("datasets"), 4);
    EXPECT_EQ(on_server("sources"), 4);
    EXPECT_EQ(on_server("history"), 5);
    for (const Pc* pc : {&a, &b}) {
        auto lib = pc->lib();
        EXPECT_EQ(lib->history({}).size(), 5u);
        EXPECT_FALSE(SyncOutbox(pc->path).unsent().any());
        EXPECT_EQ(lib->verify().problem, "");
    }
}

// An account of the reading role may fetch, never send: the command says so and the server
// is unchanged. One of the writing role may.
TEST_F(LabServerTest, AReadOnlyAccountFetchesButMayNotWrite) {
    Pc a, b;
    a.lib()->record({d[0], d[1]}, {"a.txt", ""}, stamp("PC-A"));
    a.sync(server->uri());
    server->admin(
        "CREATE ROLE reader LOGIN IN ROLE nivaro_reader;"
        "CREATE ROLE writer LOGIN IN ROLE nivaro_writer");
    const auto fetched = b.cli({"sync", "--library", server->uri("reader")});
    EXPECT_EQ(fetched.status, 0) << fetched.err;
    EXPECT_EQ(b.lib()->list({}).size(), 2u);
    b.lib()->record({d[2]}, {"b.txt", ""}, stamp("PC-B"));
    a.lib()->record({d[3]}, {"a.txt", ""}, stamp("PC-A"));
    a.sync(server->uri());
    const auto refused = b.cli({"sync", "--library", server->uri("reader")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string("nivaro-cli library sync: ") + kMayNotWrite + "\n");
    EXPECT_EQ(on_server("datasets"), 3);
    EXPECT_EQ(b.lib()->list({}).size(), 4u);  // what A sent meanwhile was fetched
    const auto written = b.cli({"sync", "--library", server->uri("writer")});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(on_server("datasets"), 4);
    EXPECT_EQ(server->admin("SELECT sent_by FROM nivaro.history ORDER BY seq DESC LIMIT 1"),
              "writer");
}

// A server set up by a newer program is refused and left as it is.
TEST_F(LabServerTest, AServerOfANewerSchemaIsRefusedUntouched) {
    Pc a;
    a.lib()->record({d[0]}, {"a.txt", ""}, stamp("PC-A"));
    a.sync(server->uri());
    server->admin("UPDATE nivaro.schema_version SET version = 99");
    a.lib()->record({d[1]}, {"a.txt", ""}, stamp("PC-A"));
    const auto refused = a.cli({"sync", "--library", server->uri()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("newer NIVARO Downloader (schema 99; this one knows up to 1)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(on_server("datasets"), 1);
    EXPECT_EQ(server->admin("SELECT version FROM nivaro.schema_version"), "99");
}

// The first computer copies its library into a new server; status tells what waits; a second
// copy into it is refused.
TEST_F(LabServerTest, CopyFillsANewServerAndStatusTellsWhatWaits) {
    Pc a;
    a.lib()->record(d, {"a.txt", ""}, stamp("PC-A"));
    EXPECT_EQ(a.cli({"status"}).out, "waiting to be sent: 4 datasets, 4 sources, 4 changes\n");
    const auto copied = a.cli({"copy", "--to", server->uri()});
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.out,
              "sent 4 datasets, 4 sources, 4 changes; fetched 0 datasets, 0 sources, "
              "0 changes\n");
    const auto again = a.cli({"copy", "--to", server->uri()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("holds a lab library already"), std::string::npos) << again.err;
    EXPECT_EQ(a.cli({"status", "--library", server->uri()}).out,
              "waiting to be sent: 0 datasets, 0 sources, 0 changes\n"
              "on the server, not yet fetched: 0 changes\n");
    EXPECT_EQ(on_server("history"), 4);
}

// The password comes from libpq's own places (here PGPASSWORD); a wrong one is told in one
// line, and nothing is sent.
TEST_F(LabServerTest, AWrongPasswordIsToldInOneLine) {
    Pc a;
    a.lib()->record({d[0]}, {"a.txt", ""}, stamp("PC-A"));
    {
        PgConnection admin(server->uri());
        ensure_server_schema(admin);
    }
    server->admin("CREATE ROLE tech LOGIN PASSWORD 'right one' IN ROLE nivaro_writer");
    server->require_password("tech");
    struct Case {
        const char* password;
        int status;
    };
    for (const Case c : {Case{"wrong", 1}, Case{"right one", 0}}) {
        ::setenv("PGPASSWORD", c.password, 1);
        const auto r = a.cli({"sync", "--library", server->uri("tech")});
        ::unsetenv("PGPASSWORD");
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) continue;
        EXPECT_NE(r.err.find("cannot connect to the lab-library server: "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("password authentication failed"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(on_server("datasets"), 0);
    }
    EXPECT_EQ(on_server("datasets"), 1);
}

// A server that cannot be reached is told in one line; the local library goes on.
TEST(LabServerUnreachable, IsToldInOneLineAndTheLocalLibraryGoesOn) {
    Pc a;
    a.lib()->record({testing::four_datasets()[0]}, {"a.txt", ""}, stamp("PC-A"));
    const auto sync = a.cli({"sync", "--library", "postgresql://nivaro@127.0.0.1:1/lab"});
    EXPECT_EQ(sync.status, 1);
    EXPECT_EQ(
        sync.err.rfind("nivaro-cli library sync: cannot connect to the lab-library server: ", 0),
        0u)
        << sync.err;
    EXPECT_EQ(std::count(sync.err.begin(), sync.err.end(), '\n'), 1) << sync.err;
    EXPECT_EQ(a.cli({"list", "--format", "csv"}).status, 0);
    EXPECT_EQ(a.cli({"sync"}).status, 2);  // no server named
}

}  // namespace
}  // namespace nivaro::labserver
