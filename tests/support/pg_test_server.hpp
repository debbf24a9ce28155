// A throw-away PostgreSQL 15 server for a test: a cluster made by initdb in a scratch folder,
// listening only on a Unix socket there, run as an unprivileged user (nobody, when the tests
// run as root, as CI does), and stopped when the test ends: by the destructor, or by the
// server itself when the test's process dies (it gets SIGINT, a fast shutdown).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace nivaro::testing {

class PgTestServer {
  public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";
    static constexpr const char* kAdmin = "nivaro_admin";

    static bool available() { return ::access((std::string(kBin) + "/initdb").c_str(), X_OK) == 0; }

    PgTestServer() {
        namespace fs = std::filesystem;
        data_ = (dir_.path() / "pg").string();
        fs::create_directory(data_);
        // The scratch folder is root's: the server's user may pass through it, and owns its own.
        fs::permissions(dir_.path(),
                        fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) throw std::runtime_error("no user nobody");
            uid_ = nobody->pw_uid;
            gid_ = nobody->pw_gid;
            if (::chown(data_.c_str(), uid_, gid_) != 0) throw std::runtime_error("chown failed");
        }
        ::chmod(data_.c_str(), 0700);
        const int status = wait_for(spawn({std::string(kBin) + "/initdb", "-D", data_, "-U", kAdmin,
                                           "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"},
                                          false));
        if (status != 0) throw std::runtime_error("initdb failed; see " + log());
        start();
        admin_on("postgres", "CREATE DATABASE lab");
    }
    ~PgTestServer() { stop(); }
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    void start() {
        if (pid_ > 0) return;
        pid_ = spawn({std::string(kBin) + "/postgres", "-D", data_, "-k", data_, "-p", "5432", "-c",
                      "listen_addresses=", "-c", "fsync=off"},
                     true);
        const std::string ping = "host=" + data_ + " port=5432 dbname=postgres user=" + kAdmin;
        for (int i = 0; i < 600; ++i) {
            if (PQping(ping.c_str()) == PQPING_OK) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        throw std::runtime_error("the test server did not start; see " + log());
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGINT);
        wait_for(pid_);
        pid_ = -1;
    }

    // From now on `user` logs in with a password (every other user is trusted).
    void require_password(const std::string& user) {
        const std::string hba = data_ + "/pg_hba.conf";
        const std::string rest = read_file(hba);
        std::ofstream(hba, std::ios::trunc) << "local all " << user << " scram-sha-256\n" << rest;
        admin("SELECT pg_reload_conf()");
    }

    // A URI of the lab database for `user`, through the socket.
    std::string uri(const std::string& user = kAdmin) const {
        std::string host;
        for (char c : data_) host += c == '/' ? std::string("%2F") : std::string(1, c);
        return "postgresql://" + user + "@" + host + ":5432/lab";
    }

    // Runs SQL as the server's superuser on the lab database; the first row's first value.
    std::string admin(const std::string& sql) const { return admin_on("lab", sql); }

    std::string log() const { return (dir_.path() / "server.log").string(); }

  private:
    std::string admin_on(const std::string& db, const std::string& sql) const {
        const std::string info = "host=" + data_ + " port=5432 dbname=" + db + " user=" + kAdmin;
        PGconn* c = PQconnectdb(info.c_str());
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(c, sql.c_str());
        const ExecStatusType st = PQresultStatus(r);
        std::string out;
        if (st == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
        const std::string why = PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw std::runtime_error("test server: " + why + " in " + sql);
        return out;
    }

    pid_t spawn(const std::vector<std::string>& argv, bool die_with_test) const {
        const std::string log_file = log();
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        const int fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (uid_ != 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0))
            ::_exit(126);
        // After the change of user, which clears it.
        if (die_with_test) ::prctl(PR_SET_PDEATHSIG, SIGINT);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }

    static int wait_for(pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir dir_;
    std::string data_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t pid_ = -1;
};

}  // namespace nivaro::testing
