// nivaro-cli as a user runs it: exit codes, streams, files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/cli/printable.hpp"
#include "core/link/capture.hpp"
#include "core/reports/results_table.hpp"
#include "support/capture_builder.hpp"
#include "support/comma_locale.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the built nivaro-cli as a child process and judges it from outside, by its exit status, its
// two output streams and the files it leaves. Plain runs go through `cli`, which waits for the
// end; tests of signals, broken pipes and simultaneous runs use `spawn_cli`, which returns at
// once, and collect the child later with `wait_status`. The input is the sample capture of four
// datasets, or a larger one that `big_capture` grows from it. Printed paths are compared with the
// folder's real entries, so a file that is missing, unlisted or left over shows up.
struct CliRun {
    int code;
    std::string out;
    std::string err;
};

// Blocks for up to 60 seconds. The two streams are kept apart, so a test can require that an error
// leaves standard output empty.
CliRun cli(const QStringList& args) {
    QProcess p;
    p.start(NIVARO_CLI_PATH, args);
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an exception.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const QString kSample = QString(NIVARO_TEST_DATA) + "/download-4-datasets.txt";

// A newline at the end adds no empty last line: "a\nb\n" gives two lines, so the size equals the
// number of printed paths.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Full paths, in the form the program prints them, and hidden files are included, so a leftover
// temporary file changes the count. Throws if the folder does not exist.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().string());
    return names;
}

// Bare names that begin with a dot, the mark by which these tests recognise the program's
// temporary files.
std::set<std::string> hidden_entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.insert(e.path().filename().string());
    return names;
}

// A capture of `count` datasets made from the sample's, each with its own start time and with
// `rows` rows at most.
std::string big_capture(std::size_t count, std::size_t rows) {
    nivaro::DownloadState state;
    nivaro::replay_capture(state, slurp(kSample.toStdString()));
    const std::vector<nivaro::Dataset> sample = nivaro::to_datasets(std::move(state));
    std::vector<nivaro::Dataset> datasets;
    for (std::size_t i = 0; i < count; ++i) {
        // Goes round the sample: with four datasets, number 5 is a copy of number 1 again.
        nivaro::Dataset d = sample[i % sample.size()];
        // Not a real clock time, just a distinct one: i = 0 ends in 1000 and i = 299 in 1299. The
        // start time is part of the file name, so equal times would make the copies compete for
        // one name.
        d.header["Time start"] = "2024/06/01 00:00:" + std::to_string(1000 + i);
        // Cuts long datasets only; an unconditional resize would pad short ones with empty rows.
        if (d.rows.size() > rows) d.rows.resize(rows);
        datasets.push_back(std::move(d));
    }
    return nivaro::test::capture_of(datasets);
}

// nivaro-cli started directly, its standard output on `out_fd`, standard error to a file.
pid_t spawn_cli(const std::vector<std::string>& args, int out_fd, const std::string& err_file) {
    // The array borrows the characters of `args`, which must stay unchanged until posix_spawn
    // returns. The first entry is the program's own name, and a null pointer has to end the list.
    std::vector<char*> argv{const_cast<char*>(NIVARO_CLI_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Happens in the child alone, so the test's own standard output stays where it is.
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns its error instead of setting errno, and the pid is not reliable after a
    // failure. Callers test for a pid above 0.
    if (posix_spawn(&pid, NIVARO_CLI_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Gives the raw status, which tells a normal exit from death by a signal. Read it with WIFEXITED
// or WIFSIGNALED before taking a code out of it. This also reaps the child, so call it once for
// each pid.
int wait_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(CliProgram, ConvertWritesCsvFilesAndListsThem) {
    QTemporaryDir dir;
    // Dataset numbers on the command line start at 1 while `paths` starts at 0, so "2=" shows up
    // in paths[1]. The label has a colon and a space of its own and must arrive whole.
    CliRun r = cli({"convert", kSample, "--out", dir.path(), "--csv", "--label", "2=Lake: north",
                    "--calibration", "4=1.6.41", "--abs-manual", "3=1.07"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> paths;
    for (std::string l; std::getline(lines, l);) paths.push_back(l);
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(fs::path(paths[0]).filename(), "Nivaro_NV23-00412_2024_05_17_15_59_02.csv");
    std::string second = slurp(paths[1]);
    EXPECT_NE(second.find("\nLabel: Lake: north\n"), std::string::npos);
    std::string third = slurp(paths[2]);
    EXPECT_NE(third.find("\nAbsorbance (Manual): 1.07h\n"), std::string::npos);
    std::string fourth = slurp(paths[3]);
    EXPECT_NE(
        fourth.find("\nCalibration (new): 1.6.41 (E.Coli TC Seawater - Plastic v2 (KT2024))\n"),
        std::string::npos);
    // The summary goes to standard error, which leaves standard output with nothing but paths for
    // another program to read.
    EXPECT_NE(r.err.find("4 datasets"), std::string::npos);
}

TEST(CliProgram, UsageAndInputErrors) {
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    // Code 2 is for a bad command line, including edits that do not suit the capture, such as
    // calibration 1.6.35 for dataset 4. Code 1 is for input that cannot be read. After "--" the
    // word "--label" is a file name, so that case ends with 1. /dev/zero has no end, so it must be
    // refused for what it is and not read through.
    const Case cases[] = {
        {{}, 2, "Usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"convert", kSample, "--csv"}, 2, "--out"},
        {{"convert", kSample, "--out", dir.path()}, 2, "--csv"},
        {{"convert", kSample, "--out", dir.path(), "--csv", "--label", "1="}, 2, "empty"},
        {{"convert", kSample, "--out", dir.path(), "--csv", "--calibration", "4=1.6.35"},
         2,
         "1.6.40, 1.6.41"},
        {{"convert", kSample, "--out", dir.path(), "--csv", "--fluo-manual", "1=2"},
         2,
         "no manual detection"},
        {{"convert", kSample, "--out", dir.path(), "--csv", "--abs-manual", "2=-1"}, 2, "HOURS"},
        {{"convert", kSample, "--out", dir.path(), "--csv", "--label", "9=x"}, 2, "does not exist"},
        {{"convert", dir.path() + "/missing.txt", "--out", dir.path(), "--csv"}, 1, "missing.txt"},
        {{"convert", dir.path(), "--out", dir.path(), "--csv"}, 1, "is a folder"},
        {{"convert", "/dev/zero", "--out", dir.path(), "--csv"}, 1, "is a device"},
        {{"convert", "--out", dir.path(), "--csv", "--", "--label"}, 1, "--label cannot be read"},
        {{"convert", "--out", dir.path(), "--", kSample, "--csv"}, 2, "only one CAPTURE"},
    };
    for (const auto& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.join(' ').toStdString() << "\n"
                                                         << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The cases share this output folder, so one check at the end shows that no refused run left
    // anything in it.
    EXPECT_TRUE(fs::is_empty(dir.path().toStdString()));
    CliRun v = cli({"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, "nivaro-cli 1.65\n");
    EXPECT_EQ(cli({"--help"}).code, 0);
}

TEST(CliProgram, RefusesToOverwriteWithoutForce) {
    QTemporaryDir dir;
    ASSERT_EQ(cli({"convert", kSample, "--out", dir.path(), "--csv"}).code, 0);
    fs::path first =
        fs::path(dir.path().toStdString()) / "Nivaro_NV23-00412_2024_05_17_15_59_02.csv";
    // The temporary stream closes at the end of this statement, so the marker text is on disk
    // before the next run starts.
    std::ofstream(first) << "mine";
    CliRun again = cli({"convert", kSample, "--out", dir.path(), "--csv"});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find(first.string()), std::string::npos);
    EXPECT_EQ(slurp(first), "mine");
    EXPECT_EQ(cli({"convert", kSample, "--out", dir.path(), "--csv", "--force"}).code, 0);
    EXPECT_NE(slurp(first), "mine");
}

TEST(CliProgram, DoubleDashEndsTheOptions) {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    fs::copy_file(kSample.toStdString(), folder / "-x.txt");
    QProcess p;
    // The capture has to be named with a bare leading dash, which an absolute path would hide. The
    // relative "out" lands in this folder too.
    p.setWorkingDirectory(dir.path());
    p.start(NIVARO_CLI_PATH, {"convert", "--out", "out", "--csv", "--", "-x.txt"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(entries(folder / "out").size(), 4u);
}

// One rule with the window: --force never replaces a read-only file, also for root.
TEST(CliProgram, ForceRefusesAReadOnlyFile) {
    QTemporaryDir dir;
    ASSERT_EQ(cli({"convert", kSample, "--out", dir.path(), "--csv"}).code, 0);
    const fs::path locked =
        fs::path(dir.path().toStdString()) / "Nivaro_NV23-00412_2024_05_18_10_42_02.csv";
    std::ofstream(locked, std::ios::trunc) << "signed off";
    // Comes after the write, which an ordinary user could no longer do. The mode alone does not
    // protect the file: root may write to it anyway, and a rename over it needs rights on the
    // folder, not on the file.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    CliRun r = cli({"convert", kSample, "--out", dir.path(), "--csv", "--force"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(locked.string()), std::string::npos) << r.err;
    EXPECT_EQ(slurp(locked), "signed off");
    // The other three files could have been replaced, yet no path is listed.
    EXPECT_TRUE(r.out.empty()) << r.out;
}

// The instrument's serial number with a NUL byte: every dataset still gets its own file, the
// report too, and the listed paths show the control characters instead of sending them.
TEST(CliProgram, HeaderWithANulByteGivesOneFileEach) {
    QTemporaryDir dir;
    std::string capture = slurp(kSample.toStdString());
    const std::string serial = "Serial:NV23-00412";
    // The replacement's length, 16, is given because a string made from a plain literal would stop
    // at the NUL byte: 7 characters of "Serial:", then AB, NUL, CD, escape and "[2J".
    for (std::size_t at = capture.find(serial); at != std::string::npos;
         at = capture.find(serial, at + 1))
        capture.replace(at, serial.size(), std::string("Serial:AB\0CD\x1b[2J", 16));
    const fs::path folder = dir.path().toStdString();
    std::ofstream(folder / "capture.txt", std::ios::binary) << capture;
    // The folder the user names may hold control characters too: they are shown, not sent.
    const fs::path out = folder / "out\x07";
    CliRun r = cli({"convert", QString::fromStdString((folder / "capture.txt").string()), "--out",
                    QString::fromStdString(out.string()), "--csv", "--pdf"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::set<std::string> printed;
    for (const std::string& line : lines_of(r.out)) {
        for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
        // Two treatments meet in one line. In the file name the NUL and the escape character have
        // become underscores; the folder's own 0x07 is kept on disk and printed as the four
        // characters \x07.
        EXPECT_NE(line.find("/out\\x07/Nivaro_AB_CD_[2J_"), std::string::npos) << line;
        // Turns the printed form back into the real path, so that it can be compared with the
        // folder's entries.
        printed.insert(nivaro::cli::unprintable(line));
    }
    // Four CSV files and the report. In a set, two datasets sharing a path would make the number
    // smaller.
    EXPECT_EQ(printed.size(), 5u);
    EXPECT_EQ(printed, entries(out));
    EXPECT_TRUE(fs::exists(out / "Nivaro_AB_CD_[2J_datasets.pdf"));
}

// A reader that goes away (`| head -1`): every file is still written, the failure is told and
// the exit status says so; the program is not killed by SIGPIPE.
TEST(CliProgram, ClosedStandardOutputStillWritesEveryFile) {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    std::ofstream(folder / "capture.txt", std::ios::binary) << big_capture(300, 3);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // nobody will read
    // The read end must be closed before this call. The child would otherwise inherit a copy of
    // it, the pipe would still have a reader, and writing would not fail.
    const pid_t pid = spawn_cli(
        {"convert", (folder / "capture.txt").string(), "--out", (folder / "out").string(), "--csv"},
        fds[1], (folder / "err.txt").string());
    ::close(fds[1]);
    ASSERT_GT(pid, 0);
    const int status = wait_status(pid);
    const std::string err = slurp(folder / "err.txt");
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_EQ(entries(folder / "out").size(), 300u);
    EXPECT_NE(err.find("300 of 300 files were written"), std::string::npos) << err;
}

// Ctrl-C or SIGTERM in the middle of an export, while the files are being written: no hidden
// temporary file is left behind, and whatever was listed is complete.
TEST(CliProgram, StopSignalLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    // Large enough for the export to be still running when the signal arrives.
    std::ofstream(folder / "capture.txt", std::ios::binary) << big_capture(200, 400);
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // A folder for each signal, so the second run does not meet files of the first.
        const fs::path out = folder / ("out-" + std::to_string(sig));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = spawn_cli(
            {"convert", (folder / "capture.txt").string(), "--out", out.string(), "--csv"}, fds[1],
            (folder / "err.txt").string());
        ::close(fds[1]);
        // Also protects the kill below: a pid of -1 would send the signal to every process this
        // user may signal.
        ASSERT_GT(pid, 0);
        // The first temporary file shows that the export is writing.
        const auto writing = [&] {
            // The folder may not exist yet, and files come and go during the look. With the error
            // code such a failure counts as "not writing yet" instead of throwing.
            std::error_code ec;
            for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename().string()[0] == '.') return true;
            return false;
        };
        // Gives up after 20000 naps of half a millisecond, at least 10 seconds, and sends the
        // signal anyway.
        for (int i = 0; i < 20000 && !writing(); ++i) ::usleep(500);
        ::kill(pid, sig);
        std::string listed;
        char rest[4096];
        // Ends when the child is gone, since the test has closed its own copy of the write end.
        for (ssize_t n; (n = ::read(fds[0], rest, sizeof rest)) > 0;) listed.append(rest, n);
        ::close(fds[0]);
        const int status = wait_status(pid);
        // An ordinary exit is not enough: the process must die of the signal itself, so that a
        // calling shell sees the interruption.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(hidden_entries(out), std::set<std::string>{});
        const std::vector<std::string> paths = lines_of(listed);
        EXPECT_LT(paths.size(), 200u) << "the signal came after the export";
        // Every file under its name is complete, listed or not.
        for (const std::string& p : entries(out))
            EXPECT_EQ(slurp(p).substr(0, 19), "Serial: NV23-00412\n") << p;
    }
}

// Two converts into one folder at once, with different labels: at most one succeeds, every
// listed file holds its own process's content, and nothing unlisted is left.
TEST(CliProgram, TwoConvertsIntoOneFolderNeverReplaceEachOther) {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const std::size_t count = 60;
    std::ofstream(folder / "capture.txt", std::ios::binary) << big_capture(count, 200);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const fs::path out = folder / ("out-" + std::to_string(round));
        struct Run {
            std::string label;
            int fds[2];
            pid_t pid;
            std::string listed;
            int status;
        };
        Run runs[2] = {{"first run", {}, -1, {}, 0}, {"second run", {}, -1, {}, 0}};
        for (Run& r : runs) {
            std::vector<std::string> args{"convert", (folder / "capture.txt").string(), "--out",
                                          out.string(), "--csv"};
            // Every dataset gets the label of its run, "1=first run" and so on up to 60, so that
            // any file tells which process wrote it.
            for (std::size_t n = 1; n <= count; ++n) {
                args.push_back("--label");
                args.push_back(std::to_string(n) + "=" + r.label);
            }
            ASSERT_EQ(::pipe(r.fds), 0);
            // The test's write end is closed before the next run starts. A second child that
            // inherited it would hold the first pipe open, and the read loop would not end with
            // the first process.
            r.pid = spawn_cli(args, r.fds[1], (folder / ("err-" + r.label)).string());
            ::close(r.fds[1]);
            ASSERT_GT(r.pid, 0);
        }
        std::set<std::string> listed;
        int succeeded = 0;
        for (Run& r : runs) {
            char buf[4096];
            for (ssize_t n; (n = ::read(r.fds[0], buf, sizeof buf)) > 0;) r.listed.append(buf, n);
            ::close(r.fds[0]);
            r.status = wait_status(r.pid);
            ASSERT_TRUE(WIFEXITED(r.status));
            succeeded += WEXITSTATUS(r.status) == 0;
            if (WEXITSTATUS(r.status) != 0) {
                EXPECT_EQ(WEXITSTATUS(r.status), 1);
                const std::string err = slurp(folder / ("err-" + r.label));
                // The loser may find the files at the start or lose a name to the other run
                // halfway; which message comes depends on timing.
                EXPECT_TRUE(err.find("exist already") != std::string::npos ||
                            err.find("created it meanwhile") != std::string::npos)
                    << err;
            }
            for (const std::string& p : lines_of(r.listed)) {
                // The set is shared by both runs, so a path claimed by each of them fails here.
                EXPECT_TRUE(listed.insert(p).second) << "listed twice: " << p;
                EXPECT_NE(slurp(p).find("\nLabel: " + r.label + "\n"), std::string::npos) << p;
            }
        }
        // None is allowed as well: each run can take a name the other needs, and then both fail.
        EXPECT_LE(succeeded, 1);
        // Catches leftovers of a failed run, hidden ones included, as well as listed files that
        // are gone.
        EXPECT_EQ(listed, entries(out));
    }
}

// The report's offscreen platform must not complain about a missing runtime folder (cron,
// ssh and containers have none).
TEST(CliProgram, NoRuntimeFolderWarningWithoutXdgRuntimeDir) {
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    // Without this a platform set for the test run would be inherited, and the program's own
    // choice would go untested.
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(NIVARO_CLI_PATH, {"convert", kSample, "--out", dir.path(), "--pdf"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err;
    EXPECT_EQ(err.find("XDG_RUNTIME_DIR"), std::string::npos) << err;
}

}  // namespace

namespace {

// The results table of a download, with the edits applied first, beside the other files.
TEST(CliProgram, ResultsTableOfTheWholeDownload) {
    QTemporaryDir dir;
    const CliRun run = cli({"convert", kSample, "--out", dir.path(), "--table", "--csv", "--label",
                            "2=river; \"north\"", "--calibration", "4=1.6.41"});
    ASSERT_EQ(run.code, 0) << run.err;
    const fs::path table = fs::path(dir.path().toStdString()) / "Nivaro_NV23-00412_results.csv";
    EXPECT_NE(run.out.find(table.string() + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(entries(dir.path().toStdString()).size(), 5u);  // four datasets and the table

    // The expected table is built in this process from the same capture, with the edits put
    // straight into the headers. Numbers 2 and 4 of the command line are indexes 1 and 3 here.
    nivaro::DownloadState state;
    nivaro::replay_capture(state, slurp(kSample.toStdString()));
    std::vector<nivaro::Dataset> datasets = nivaro::to_datasets(std::move(state));
    datasets[1].header["Label"] = "river; \"north\"";
    datasets[3].header["Calibration Edit"] = "1.6.41";
    EXPECT_EQ(slurp(table), nivaro::results_table(datasets));
    const std::vector<std::string> lines = lines_of(slurp(table));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[2].find(";\"river; \"\"north\"\"\";"), std::string::npos) << lines[2];

    // Asking for no kind of file is bad usage.
    const CliRun none = cli({"convert", kSample, "--out", dir.path()});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("choose --csv, --pdf and/or --table"), std::string::npos);
}

// Every file of a run (CSV files, results table, the report's text) is the same under a
// comma-decimal locale as in the C locale: the report starts Qt, which takes the process locale
// from the environment, before the table is written.
TEST(CliProgram, SameOutputUnderACommaDecimalLocale) {
    const std::string locpath = nivaro::testing::comma_locale_path();
    ASSERT_FALSE(locpath.empty()) << "cannot make a comma-decimal locale (package locales)";
    const QString comma = QString::fromLatin1(nivaro::testing::kCommaLocale);
    QTemporaryDir dir;
    // Each run's files by name: CSV bytes, and the PDF's text with its clock masked.
    auto run_with = [&](const QString& name, const std::vector<std::pair<QString, QString>>& vars) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides LC_NUMERIC, which overrides LANG. An inherited value could therefore
        // hide the one under test, so all are removed before the run's own are set.
        for (const char* v : {"LC_ALL", "LANG", "LC_NUMERIC", "LANGUAGE"}) env.remove(v);
        // Tells the C library where to find the compiled comma locale, which need not be installed
        // on the system.
        env.insert("LOCPATH", QString::fromStdString(locpath));
        for (const auto& [key, value] : vars) env.insert(key, value);
        QProcess p;
        p.setProcessEnvironment(env);
        const QString out = dir.filePath(name);
        p.start(NIVARO_CLI_PATH,
                {"convert", kSample, "--out", out, "--csv", "--pdf", "--table", "--fluo-manual",
                 "2=3.3", "--calibration", "4=1.6.41", "--label", "1=Site 3"});
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0)
            << name.toStdString() << ": " << p.readAllStandardError().toStdString();
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(out.toStdString())) {
            std::string content = slurp(e.path());
            if (e.path().extension() == ".pdf") {
                QProcess text;
                text.start("pdftotext",
                           {"-layout", QString::fromStdString(e.path().string()), "-"});
                text.waitForFinished(60000);
                // Two runs print different clock times. Any text shaped like 2024/05/17 15:59:02
                // becomes TIME, so the rest can be compared exactly.
                content =
                    QString::fromUtf8(text.readAllStandardOutput())
                        .replace(QRegularExpression(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"), "TIME")
                        .toStdString();
                // Proves that text was really extracted. If pdftotext gave nothing, the reports
                // would be equal because they are all empty.
                EXPECT_NE(content.find("Downloader 1.65"), std::string::npos) << content;
            }
            files[e.path().filename().string()] = content;
        }
        return files;
    };
    const auto in_c = run_with("c", {{"LC_ALL", "C"}});
    ASSERT_EQ(in_c.size(), 6u);  // four CSV files, the report and the table
    const auto table = in_c.find("Nivaro_NV23-00412_results.csv");
    ASSERT_NE(table, in_c.end());
    // Equal runs could all be wrong in the same way, so the baseline itself must show decimal
    // points, among them the 3.3 given on the command line.
    EXPECT_NE(table->second.find(";3.3;Manual;3.28;Auto;1.20e+07;Manual;4.6e+06;Auto;"),
              std::string::npos)
        << table->second;
    // LANG is the fallback for all categories; the next run changes the number format alone. Both
    // must give the same files as the C locale.
    EXPECT_EQ(run_with("lang", {{"LANG", comma}}), in_c);
    EXPECT_EQ(run_with("numeric", {{"LANG", "C.UTF-8"}, {"LC_NUMERIC", comma}}), in_c);
}

}  // namespace
