// Work on items 0 .. count - 1 spread over a few threads, the results taken
// in item order on the calling thread. Whatever `produce` makes depends on
// its item alone and `consume` sees the items in order, so the outcome is
// the same for any number of threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quorbenc {

// Enough threads for a machine's cores; more only cost memory.
constexpr uint32_t kMaxThreads = 16;

// produce(i, result) fills a result on any thread; consume(i, result) takes
// it on the calling thread, in order, and returns false to stop there. At
// most threads + 2 results wait at once, so memory stays bounded by a few
// items; room that only the making needs is best kept per thread. Result
// slots are reused, so a result's buffers keep their room from item to
// item. False when consume stopped.
template <typename Result, typename Produce, typename Consume>
bool RunInOrder(uint32_t threads, uint32_t count, Produce&& produce, Consume&& consume) {
    if (threads > kMaxThreads) threads = kMaxThreads;
    if (threads <= 1 || count <= 1) {
        Result result;
        for (uint32_t i = 0; i < count; ++i) {
            produce(i, result);
            if (!consume(i, result)) return false;
        }
        return true;
    }
    const uint32_t window = threads + 2;
    std::vector<Result> slots(window);
    std::vector<uint8_t> ready(window, 0);
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t next = 0, consumed = 0;
    bool stop = false;
    auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
            if (stop || next >= count) return;
            const uint32_t item = next++;
            lock.unlock();
            produce(item, slots[item % window]);
            lock.lock();
            ready[item % window] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (uint32_t t = 0; t < threads; ++t) pool.emplace_back(work);
    bool ok = true;
    while (ok && consumed < count) {
        const uint32_t slot = consumed % window;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return ready[slot] != 0; });
        }
        ok = consume(consumed, slots[slot]);
        std::lock_guard<std::mutex> lock(mutex);
        ready[slot] = 0;
        ++consumed;
        if (!ok) stop = true;
        changed.notify_all();
    }
    for (std::thread& thread : pool) thread.join();
    return ok;
}

}  // namespace quorbenc
