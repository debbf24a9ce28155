#include "gui/app/library_controller.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "core/link/download_file.hpp"
#include "core/platform/path_text.hpp"

namespace nivaro::app {

LibraryController::LibraryController(Opener open, QObject* parent)
    : QObject(parent), open_(std::move(open)), thread_([this] { run(); }) {}

LibraryController::~LibraryController() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LibraryController::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void LibraryController::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // stopping, everything done
            task = std::move(tasks_.front());
            tasks_.pop_front();
            busy_ = true;
        }
        task();
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

void LibraryController::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

library::Library* LibraryController::library() {
    if (!open_tried_) {
        open_tried_ = true;
        try {
            library_ = open_();
        } catch (const std::exception& e) {
            tell_failure(e.what());
        }
    }
    return library_.get();
}

void LibraryController::tell_failure(const std::string& text) {
    if (text == told_) return;
    told_ = text;
    QMetaObject::invokeMethod(
        this, [this, text] { emit failed(QString::fromStdString(text)); }, Qt::QueuedConnection);
}

void LibraryController::begin_display() {
    const std::uint64_t display = ++display_;
    post([this, display] {
        worker_display_ = display;
        ids_.clear();
        source_.clear();
        unsourced_.clear();
        downloaded_at_ = library::utc_text(static_cast<std::int64_t>(std::time(nullptr)));
        fresh_ = 0;
    });
}

void LibraryController::set_source(const std::string& file) {
    post([this, file] {
        source_ = file;
        if (unsourced_.empty() || file.empty()) return;
        library::Library* lib = library();
        if (!lib) return;
        try {
            lib->record(unsourced_, {source_, downloaded_at_});
        } catch (const std::exception& e) {
            tell_failure(e.what());
        }
        unsourced_.clear();
    });
}

void LibraryController::record(std::size_t first, std::vector<Dataset> datasets) {
    post([this, first, datasets = std::move(datasets)] {
        library::Library* lib = library();
        if (!lib) return;
        try {
            if (downloaded_at_.empty())
                downloaded_at_ = library::utc_text(static_cast<std::int64_t>(std::time(nullptr)));
            const auto done = lib->record(datasets, {source_, downloaded_at_});
            if (source_.empty())
                unsourced_.insert(unsourced_.end(), datasets.begin(), datasets.end());
            const std::uint64_t display = worker_display_;
            if (ids_.size() < first + done.size()) ids_.resize(first + done.size(), 0);
            for (std::size_t i = 0; i < done.size(); ++i) {
                ids_[first + i] = done[i].id;
                fresh_ += done[i].is_new ? 1 : 0;
                std::vector<UserEdit> saved = lib->edits(done[i].id);
                const bool is_new = done[i].is_new;
                const qulonglong index = first + i;
                QMetaObject::invokeMethod(
                    this,
                    [this, display, index, is_new, saved = std::move(saved)] {
                        emit recorded(display, index, is_new, saved);
                    },
                    Qt::QueuedConnection);
            }
            bool more = false;
            {
                std::lock_guard lock(mutex_);
                more = !tasks_.empty();
            }
            if (!more) {
                const qulonglong count = ids_.size(), fresh = fresh_;
                QMetaObject::invokeMethod(
                    this,
                    [this, display, count, fresh] { emit display_recorded(display, count, fresh); },
                    Qt::QueuedConnection);
            }
        } catch (const std::exception& e) {
            tell_failure(e.what());
        }
    });
}

void LibraryController::import_folder(const std::string& folder) {
    post([this, folder] {
        library::Library* lib = library();
        if (!lib) return;
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(platform::path_of(folder), ec))
            if (e.is_regular_file(ec)) files.push_back(platform::text_of(e.path()));
        std::sort(files.begin(), files.end());
        std::size_t added = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;  // closing: the rest waits for `library import`
            }
            QMetaObject::invokeMethod(
                this, [this, i, n = files.size(), added] { emit import_progress(i, n, added); },
                Qt::QueuedConnection);
            DownloadFile f = read_download_file(files[i]);
            if (f.problem != DownloadFileProblem::None) continue;
            std::error_code tec;
            const auto t = std::filesystem::last_write_time(platform::path_of(files[i]), tec);
            std::string when;
            if (!tec)
                when = library::utc_text(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::file_clock::to_sys(t).time_since_epoch())
                                             .count());
            try {
                for (const auto& r : lib->record(to_datasets(std::move(f.state)), {files[i], when}))
                    added += r.is_new ? 1 : 0;
            } catch (const std::exception& e) {
                tell_failure(e.what());
                return;
            }
        }
        QMetaObject::invokeMethod(
            this, [this, added] { emit import_progress(0, 0, added); }, Qt::QueuedConnection);
    });
}

void LibraryController::save_edit(std::size_t index, const UserEdit& edit) {
    post([this, index, edit] {
        library::Library* lib = library();
        if (!lib || index >= ids_.size() || ids_[index] == 0) return;
        try {
            lib->save_edit(ids_[index], edit);
        } catch (const std::exception& e) {
            tell_failure(e.what());
        }
    });
}

}  // namespace nivaro::app
