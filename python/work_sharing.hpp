#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Tolvarine::python {

/// Runs `body(begin, size)` over [0, count) in chunks of `chunk` items that `workers` threads (the calling thread
/// one of them) take from a shared counter as they become free, so a thread slowed down by a busy core holds the
/// call up by at most one chunk. Each item must be written by `body` to its own slot, so the results do not depend
/// on which thread took which chunk. After an error no new chunk is started; the error of the earliest failing
/// chunk is rethrown once every thread has stopped.
template <class Body>
void share_work(std::size_t count, std::size_t chunk, std::size_t workers, const Body& body) {
    chunk = std::max<std::size_t>(chunk, 1);
    const std::size_t chunks = (count + chunk - 1) / chunk;
    workers = std::min(workers, chunks);
    std::atomic<std::size_t> next{0};
    std::mutex error_lock;
    std::exception_ptr error;
    std::size_t error_chunk = chunks;
    const auto work = [&] {
        for (std::size_t taken = next.fetch_add(1, std::memory_order_relaxed); taken < chunks;
             taken = next.fetch_add(1, std::memory_order_relaxed)) {
            const std::size_t begin = taken * chunk;
            try {
                body(begin, std::min(chunk, count - begin));
            } catch (...) {
                const std::lock_guard<std::mutex> guard(error_lock);
                if (taken < error_chunk) {
                    error_chunk = taken;
                    error = std::current_exception();
                }
                next.store(chunks, std::memory_order_relaxed);
            }
        }
    };
    std::vector<std::thread> pool;
    if (workers > 1) pool.reserve(workers - 1);
    for (std::size_t worker = 1; worker < workers; ++worker) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the threads already running share the rest
        }
    }
    work();
    for (std::thread& thread : pool) thread.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace Tolvarine::python
