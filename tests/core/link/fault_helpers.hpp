// Shared pieces of the fault tests: seeds, downloads from the simulator, comparing stores,
// resident memory and open descriptors.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/link/dataset_store.hpp"
#include "core/link/link_test_helpers.hpp"
#include "core/link/serial_port.hpp"

namespace nivaro::testing {

// The seed of a fault test's random choices: NIVARO_FAULT_SEED when set (to replay a failure),
// else `fallback`. Tests print it in their failure messages.
inline std::uint32_t fault_seed(std::uint32_t fallback) {
    const char* env = std::getenv("NIVARO_FAULT_SEED");
    return env && *env ? static_cast<std::uint32_t>(std::strtoul(env, nullptr, 10)) : fallback;
}

#ifdef NIVARO_SIM_PATH
// The bytes of a generated download as nivaro-sim sends them; `args` choose the datasets
// ("--datasets", "6", ...). Read through the simulator's pseudo-terminal like the reader does.
inline std::string simulated_download(std::vector<std::string> args) {
    using namespace std::chrono_literals;
    TempDir dir;
    const std::string capture = (dir / "download.bin").string();
    args.insert(args.begin(), NIVARO_SIM_PATH);
    args.insert(args.end(), {"--fast", "--capture-out", capture});
    Child sim(std::move(args));
    link::SerialPort port;
    const std::string why = port.open(sim.first_line());
    if (!why.empty()) throw std::runtime_error("cannot open the simulator: " + why);
    std::string bytes = read_until_quiet(port);
    port.close();
    if (sim.wait_for(10s) != 0) throw std::runtime_error("nivaro-sim did not end cleanly");
    const std::string sent = read_file(capture);
    if (sent != bytes) throw std::runtime_error("the simulator's capture differs from the line");
    return sent;
}
#endif

// A copy of everything a store holds, for comparing whole stores.
inline DownloadState snapshot(const DatasetStore& store) {
    return store.read([](const DownloadState& state) { return state; });
}

// The first `count` closed datasets of two stores are the same (headers, rows and labels).
// Compared one by one so a failure names the dataset instead of printing whole stores.
inline void expect_same_datasets(const DownloadState& got, const DownloadState& want,
                                 std::size_t count) {
    ASSERT_GE(got.size(), count);
    ASSERT_GE(want.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(got.header[i] == want.header[i]) << "header of dataset " << i + 1;
        EXPECT_TRUE(got.dataset[i] == want.dataset[i])
            << "rows of dataset " << i + 1 << ": " << got.dataset[i].size() << " against "
            << want.dataset[i].size();
        if (i < got.listdataset.size() && i < want.listdataset.size()) {
            EXPECT_EQ(got.listdataset[i], want.listdataset[i]);
        }
    }
}

// Resident memory of this process in kB (VmRSS of /proc/self/status); -1 when unknown.
inline long vm_rss_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// How many descriptors of this process are open on `device`.
inline int descriptors_on(const std::string& device) {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        char target[PATH_MAX];
        const ssize_t len = ::readlink(entry.path().c_str(), target, sizeof target - 1);
        if (len <= 0) continue;
        const std::string t(target, static_cast<std::size_t>(len));
        if (t == device || t.rfind(device + " ", 0) == 0) ++n;  // also "... (deleted)"
    }
    return n;
}

}  // namespace nivaro::testing
