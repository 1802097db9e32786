// A first-in first-out queue shared by the producing threads and one consumer
// thread (every call takes its lock, so reading threads may put beside the
// one that posts). Putting never waits; the consumer may wait for an item
// instead of asking again and again, and a producer may wait for room before
// putting more.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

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
        std::optional<T> item;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) return std::nullopt;
            item.emplace(std::move(items_.front()));
            items_.pop_front();
        }
        taken_.notify_all();
        return item;
    }
    // Everything queued at this moment, oldest first.
    std::deque<T> take_all() {
        std::deque<T> out;
        {
            std::lock_guard lock(mutex_);
            out.swap(items_);
        }
        taken_.notify_all();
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

    // Waits until fewer than `limit` items are queued or `timeout` has
    // passed; returns whether fewer are.
    template <class Rep, class Period>
    bool wait_for_room(std::size_t limit, const std::chrono::duration<Rep, Period>& timeout) const {
        std::unique_lock lock(mutex_);
        return taken_.wait_for(lock, timeout, [&] { return items_.size() < limit; });
    }

    // Items the consumer is done with, handed back so that the producer can
    // fill them again and reuse the memory they hold (their strings) instead
    // of allocating anew in one thread what the other frees. At most `keep`
    // wait; `spent` is left empty.
    void give_back(std::vector<T>& spent, std::size_t keep) {
        {
            std::lock_guard lock(mutex_);
            for (T& item : spent) {
                if (spent_.size() >= keep) break;
                spent_.push_back(std::move(item));
            }
        }
        spent.clear();
    }
    // Those handed back so far, into an empty `out`.
    void take_back(std::vector<T>& out) {
        std::lock_guard lock(mutex_);
        if (out.empty()) out.swap(spent_);
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    mutable std::condition_variable taken_;
    std::deque<T> items_;
    std::vector<T> spent_;
};

}  // namespace lumerith
