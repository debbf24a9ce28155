// A thread of its own that works through what is queued for it, in order, so that a slow disk
// or a busy library never holds up the caller. It works in passes: a pass takes everything
// queued so far and hands the items over one by one; an item it cannot do yet stays, with
// those the handler keeps after it, in front of the queue and is tried again after a while,
// sooner when more comes or retry() is called, and a last time when the queue stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace nivaro {

template <class Item>
class WorkerQueue {
  public:
    struct Handlers {
        // Before a pass, on the worker's thread: the items it takes (may be empty).
        std::function<void(const std::deque<Item>& batch)> begin;
        // Handles one item of pass `pass` (counted from 1); false keeps it to be tried again.
        std::function<bool(Item& item, std::uint64_t pass)> handle;
        // After a pass, on the worker's thread: `kept` go back in front of the queue (the
        // handler may drop them), unless the pass was the `last` one: then they are dropped
        // after this call. True asks for another pass at once.
        std::function<bool(std::deque<Item>& kept, bool last)> end;
        // Under the queue's lock, after end(), before the kept items go back.
        std::function<void(const std::deque<Item>& kept)> settle;
    };

    // Kept items are tried again after `retry_interval` (without new items).
    WorkerQueue(Handlers handlers, std::chrono::milliseconds retry_interval)
        : handlers_(std::move(handlers)), retry_interval_(retry_interval) {}
    ~WorkerQueue() { stop(); }
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // Starts the worker's thread (once the handlers' owner is ready for it).
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    // Works through everything queued (a last try for the items kept), then ends the thread.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Queues `item` at the end. False when the worker has ended: the caller handles it.
    bool push(Item item) {
        return change([&](std::deque<Item>& queue) {
            queue.push_back(std::move(item));
            return true;
        });
    }
    // Runs `change(queue)` under the queue's lock (to merge or reorder items); when it returns
    // true the worker wakes. False (and `change` not run) when the worker has ended.
    template <class Change>
    bool change(Change&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return false;
        if (change(queue_)) {
            fresh_ = true;
            wake_.notify_one();
        }
        return true;
    }
    // Tries the kept items again now.
    void retry() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) return;
            fresh_ = true;
        }
        wake_.notify_one();
    }
    // Waits until everything queued so far was tried (or the worker has ended).
    void drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        drained_.wait(lock, [this] { return stopped_ || (!fresh_ && !busy_); });
    }
    // Items wait behind the one being handled (in this pass or queued for the next).
    bool pending() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return !queue_.empty() || left_in_pass_ > 0;
    }
    bool stopping() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }
    bool stopped() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }

  private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        std::uint64_t pass = 0;
        for (;;) {
            if (!queue_.empty() && !fresh_ && !stopping_)
                wake_.wait_for(lock, retry_interval_, [this] { return stopping_ || fresh_; });
            else
                wake_.wait(lock, [this] { return stopping_ || fresh_ || !queue_.empty(); });
            if (queue_.empty() && stopping_) break;
            const bool last = stopping_;
            fresh_ = false;
            ++pass;
            std::deque<Item> batch;
            batch.swap(queue_);
            left_in_pass_ = batch.size();
            busy_ = true;
            lock.unlock();
            if (handlers_.begin) handlers_.begin(batch);
            std::deque<Item> kept;
            for (Item& item : batch) {
                {
                    std::lock_guard<std::mutex> counted(mutex_);
                    --left_in_pass_;
                }
                if (!handlers_.handle(item, pass)) kept.push_back(std::move(item));
            }
            const bool again = handlers_.end ? handlers_.end(kept, last) : false;
            if (last) kept.clear();  // no pass follows to try them
            batch.clear();           // what the items own goes here, not under the lock
            lock.lock();
            if (handlers_.settle) handlers_.settle(kept);
            fresh_ = fresh_ || again;
            while (!kept.empty()) {
                queue_.push_front(std::move(kept.back()));
                kept.pop_back();
            }
            busy_ = false;
            if (!fresh_) drained_.notify_all();
        }
        stopped_ = true;
        drained_.notify_all();
    }

    Handlers handlers_;
    const std::chrono::milliseconds retry_interval_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // items queued, a retry, or stopping
    std::condition_variable drained_;  // everything queued was tried
    std::deque<Item> queue_;
    std::size_t left_in_pass_ = 0;  // items of the pass after the one being handled
    bool fresh_ = false;            // items queued (or a retry asked) since the last pass
    bool busy_ = false;             // a pass runs
    bool stopping_ = false;
    bool stopped_ = false;  // the thread has ended: callers handle their items themselves
    std::thread thread_;
};

}  // namespace nivaro
