// An unbounded first-in first-out queue shared by one producer thread and one
// consumer thread. Putting never waits; the consumer may wait for an item
// instead of asking again and again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace lumerith {

template <class T>
class ConcurrentQueue {
public:
    void put(T item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        arrived_.notify_all();
    }
    // Several items at once, in order, under one lock.
    template <class It>
    void put_all(It first, It last) {
        {
            std::lock_guard lock(mutex_);
            for (; first != last; ++first) items_.push_back(std::move(*first));
        }
        arrived_.notify_all();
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
    // Waits until an item is queued or `timeout` has passed; returns whether
    // one is. Takes nothing.
    template <class Rep, class Period>
    bool wait_for_item(const std::chrono::duration<Rep, Period>& timeout) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [this] { return !items_.empty(); });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::deque<T> items_;
};

}  // namespace lumerith
