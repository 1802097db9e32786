// A per-file search for window tests that holds every file until the test
// lets it through, so that a test can act while a search is running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "search/worker.h"

namespace lumerith::testing {

// A per-file search that holds every call until the test opens the gate once
// for each file it lets through.
class GatedSearch {
public:
    FileSearchFn fn() {
        auto self = state_;
        return [self](const std::string& path, std::span<const std::string> keywords) {
            std::unique_lock lock(self->mutex);
            ++self->waiting;
            self->changed.notify_all();
            self->changed.wait(lock, [&] { return self->permits > 0; });
            --self->permits;
            --self->waiting;
            // Each keyword's place 行1, twice, merged into one record.
            const long long n = 2 * static_cast<long long>(keywords.size());
            return FileOutcome(SearchResult{{{"行1", n, "プレビュー " + path}}, n});
        };
    }
    void release(int files = 1) {
        std::lock_guard lock(state_->mutex);
        state_->permits += files;
        state_->changed.notify_all();
    }
    // Waits until the worker is held at a file.
    bool wait_for_worker() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state_->waiting > 0; });
    }
    ~GatedSearch() { release(1000000); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int permits = 0;
        int waiting = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace lumerith::testing
