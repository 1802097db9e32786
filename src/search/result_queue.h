// An unbounded first-in first-out queue shared by one producer thread and one
// consumer thread. Putting never waits.
#pragma once

#include <deque>
#include <mutex>
#include <optional>

namespace lumerith {

template <class T>
class ConcurrentQueue {
public:
    void put(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }
    // Several items at once, in order, under one lock.
    template <class It>
    void put_all(It first, It last) {
        std::lock_guard lock(mutex_);
        for (; first != last; ++first) items_.push_back(std::move(*first));
    }
    // The next item, or nothing when the queue is empty right now.
    std::optional<T> try_get() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    // Everything queued at this moment, oldest first.
    std::deque<T> take_all() {
        std::deque<T> out;
        std::lock_guard lock(mutex_);
        out.swap(items_);
        return out;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::deque<T> items_;
};

}  // namespace lumerith
