// The worker queue of the capture writer and the library: items in order on a thread of their
// own, what waits behind the item being handled, items kept and tried again in front of newer
// ones (at a retry, after the interval, a last time at the stop), and no item after the stop.
#include "core/link/worker_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nivaro {
namespace {

using namespace std::chrono_literals;

// A worker that records what it handled and refuses the items named in `refused`.
class Recorder {
  public:
    explicit Recorder(std::chrono::milliseconds retry = 1h)
        : queue_({{},
                  [this](std::string& item, std::uint64_t) {
                      std::lock_guard<std::mutex> lock(mutex_);
                      if (during) during(item);
                      if (refused.count(item)) return false;
                      handled.push_back(item);
                      return true;
                  },
                  [this](std::deque<std::string>& kept, bool last) {
                      std::lock_guard<std::mutex> lock(mutex_);
                      if (last)
                          for (const std::string& item : kept) dropped.push_back(item);
                      return false;
                  },
                  {}},
                 retry) {
        queue_.start();
    }
    WorkerQueue<std::string>& queue() { return queue_; }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return handled;
    }
    void refuse(std::set<std::string> items) {
        std::lock_guard<std::mutex> lock(mutex_);
        refused = std::move(items);
    }

    std::mutex mutex_;
    std::set<std::string> refused;
    std::function<void(const std::string&)> during;
    std::vector<std::string> handled;
    std::vector<std::string> dropped;

  private:
    WorkerQueue<std::string> queue_;
};

TEST(WorkerQueue, HandlesItemsInOrderAndTellsWhatWaitsBehindTheCurrentOne) {
    Recorder r;
    std::vector<bool> pending_at;
    r.during = [&](const std::string&) { pending_at.push_back(r.queue().pending()); };
    // Queued at once, so that they make one pass.
    ASSERT_TRUE(r.queue().change([&](std::deque<std::string>& q) {
        q.push_back("a");
        q.push_back("b");
        q.push_back("c");
        return true;
    }));
    r.queue().drain();
    EXPECT_EQ(r.seen(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(pending_at, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(r.queue().pending());
}

TEST(WorkerQueue, KeptItemsAreTriedAgainAheadOfNewerOnes) {
    Recorder r;
    r.refuse({"b"});
    for (const char* item : {"a", "b", "c"}) ASSERT_TRUE(r.queue().push(item));
    r.queue().drain();
    EXPECT_EQ(r.seen(), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(r.queue().pending());  // b waits

    r.queue().retry();  // still refused
    r.queue().drain();
    EXPECT_EQ(r.seen(), (std::vector<std::string>{"a", "c"}));

    r.refuse({});
    ASSERT_TRUE(r.queue().push("d"));  // wakes the worker: b goes first
    r.queue().drain();
    EXPECT_EQ(r.seen(), (std::vector<std::string>{"a", "c", "b", "d"}));
    EXPECT_FALSE(r.queue().pending());
}

TEST(WorkerQueue, AKeptItemIsTriedAgainAfterTheIntervalWithoutNews) {
    Recorder r(5ms);
    r.refuse({"a"});
    ASSERT_TRUE(r.queue().push("a"));
    r.queue().drain();
    r.refuse({});
    for (int i = 0; i < 2000 && r.seen().empty(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(r.seen(), std::vector<std::string>{"a"});
}

TEST(WorkerQueue, StopTriesKeptItemsALastTimeThenTakesNoMore) {
    Recorder r;
    r.refuse({"a", "b"});
    ASSERT_TRUE(r.queue().push("a"));
    ASSERT_TRUE(r.queue().push("b"));
    r.queue().drain();
    ASSERT_TRUE(r.queue().push("c"));
    r.queue().stop();
    EXPECT_EQ(r.seen(), std::vector<std::string>{"c"});
    EXPECT_EQ(r.dropped, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(r.queue().stopped());
    EXPECT_FALSE(r.queue().push("d"));  // the caller handles it
    r.queue().drain();                  // returns at once
    EXPECT_EQ(r.seen(), std::vector<std::string>{"c"});
}

}  // namespace
}  // namespace nivaro
