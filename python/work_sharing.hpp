#pragma once

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Tolvarine::python {

/// Evaluates `count` points stored row after row into `count` values. Handed to worker threads, which may still
/// hold it after the call that shared it has returned: it must own what it uses.
using BlockEvaluator = std::function<void(const double* points, std::size_t count, double* values)>;

/// Test hooks, null outside tests: `caller_starts` runs on the calling thread of a shared batch before it takes
/// its first chunk, `worker_holds_chunk` on a worker thread that has taken a chunk, before it computes it.
struct SharingHooks {
    std::atomic<void (*)()> caller_starts{nullptr};
    std::atomic<void (*)()> worker_holds_chunk{nullptr};
};

inline SharingHooks& sharing_hooks() {
    static SharingHooks hooks;
    return hooks;
}

namespace work_sharing_detail {

// How long a worker that has finished a batch watches for the next one before it sleeps.
inline constexpr auto watch_after_work = std::chrono::microseconds(50);

// A spin-wait hint: lets the other hardware thread of the core run meanwhile.
inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Who holds a chunk. A worker takes it Free -> Taken, computes it into a buffer of its own, then Taken ->
// Publishing -> Done while it copies the values out; the calling thread takes a Free or Taken chunk over (->
// Caller) and computes it itself, straight into the values. The caller waits only while a worker copies a chunk's
// values out, the only moment a worker writes the caller's memory: once every chunk is Done or Caller the call may
// return, whatever the workers still do.
enum ChunkState : std::uint8_t { Free, Taken, Publishing, Done, Caller };

/// One shared call: owned jointly by the calling thread and the workers it woke, so that a worker descheduled in
/// the middle of a chunk finds it intact when it runs again.
struct Batch {
    Batch(const double* points, std::size_t count, std::size_t width, double* values, std::size_t chunk,
          std::size_t threads, BlockEvaluator evaluate)
        : points(points),
          count(count),
          width(width),
          values(values),
          chunk(chunk),
          chunks((count + chunk - 1) / chunk),
          regions(std::clamp<std::size_t>(threads, 1, chunks)),
          error_chunk(chunks),
          evaluate(std::move(evaluate)),
          states(new std::atomic<std::uint8_t>[chunks]) {
        for (std::size_t i = 0; i < chunks; ++i) states[i].store(Free, std::memory_order_relaxed);
    }

    std::size_t begin(std::size_t index) const { return index * chunk; }
    std::size_t size(std::size_t index) const { return std::min(chunk, count - begin(index)); }

    // The chunk handed out as the `taken`-th. The chunks are cut into as many regions as threads share them, and
    // handed out from each region in turn: threads that take chunks one after the other then work in regions of
    // their own, each reading on through its stretch of the points. Taking neighbouring chunks at the same moment,
    // two threads slowed each other down, by how the rows fell on cache lines: Rosenbrock at d = 40 over 10^5
    // points, in chunks of 1,100, gained 1.5x from a second thread with its rows 16 bytes into a cache line, 1.84x
    // at 32.
    std::size_t handed_out(std::size_t taken) const {
        const std::size_t shorter = chunks / regions;  // the chunks of every region; the first `longer` have one more
        const std::size_t longer = chunks % regions;
        const bool in_turn = taken < shorter * regions;
        const std::size_t region = in_turn ? taken % regions : taken - shorter * regions;
        const std::size_t step = in_turn ? taken / regions : shorter;
        return region * shorter + std::min(region, longer) + step;
    }

    bool take(std::size_t index, std::uint8_t from, std::uint8_t to) {
        return states[index].compare_exchange_strong(from, to);
    }

    // The error of the earliest failing chunk wins; no new chunk is handed out after one.
    void fail(std::size_t index, std::exception_ptr failure) {
        const std::lock_guard<std::mutex> guard(error_lock);
        if (index < error_chunk.load(std::memory_order_relaxed)) {
            error_chunk.store(index, std::memory_order_relaxed);
            error = std::move(failure);
        }
        next.store(chunks, std::memory_order_relaxed);
    }

    // The points stay readable while `readers` is above zero, the values until the call returns.
    const double* const points;
    const std::size_t count;
    const std::size_t width;
    double* const values;

    const std::size_t chunk;
    const std::size_t chunks;
    const std::size_t regions;
    std::atomic<std::size_t> next{0};  // how many chunks have been handed out
    // Workers that hold, or are about to hold, a chunk: counted before taking it, so that once the caller holds
    // every chunk, zero here means no worker reads the points any more.
    std::atomic<std::size_t> readers{0};
    std::mutex error_lock;
    std::exception_ptr error;
    std::atomic<std::size_t> error_chunk;
    const BlockEvaluator evaluate;
    const std::unique_ptr<std::atomic<std::uint8_t>[]> states;
};

// What a worker thread does with a batch: computes each chunk it takes into a buffer of its own and publishes the
// values only if the chunk is still its own.
inline void work_on(Batch& batch) {
    thread_local std::vector<double> values;
    try {
        values.resize(batch.chunk);
    } catch (const std::bad_alloc&) {
        return;  // the calling thread does the chunks this one would have taken
    }
    for (std::size_t taken = batch.next.fetch_add(1, std::memory_order_relaxed); taken < batch.chunks;
         taken = batch.next.fetch_add(1, std::memory_order_relaxed)) {
        const std::size_t index = batch.handed_out(taken);
        batch.readers.fetch_add(1);
        if (!batch.take(index, Free, Taken)) {  // the caller has taken it over already
            batch.readers.fetch_sub(1);
            continue;
        }
        if (auto* hook = sharing_hooks().worker_holds_chunk.load()) hook();
        const std::size_t begin = batch.begin(index);
        const std::size_t size = batch.size(index);
        std::exception_ptr failure;
        try {
            batch.evaluate(batch.points + begin * batch.width, size, values.data());
        } catch (...) {
            failure = std::current_exception();
        }
        batch.readers.fetch_sub(1);
        if (!batch.take(index, Taken, Publishing)) continue;  // taken over meanwhile: the caller computed it
        if (failure) {
            batch.fail(index, std::move(failure));
        } else {
            std::memcpy(batch.values + begin, values.data(), size * sizeof(double));
        }
        batch.states[index].store(Done, std::memory_order_release);
    }
}

/// Worker threads started once and parked between batches: waking one costs far less than starting one, and no
/// call waits for a thread to end. The threads touch no Python object. A forked child starts its own.
class WorkerPool {
public:
    /// The pool of this process.
    static WorkerPool& current() {
        static std::atomic<WorkerPool*> pool{nullptr};
        WorkerPool* found = pool.load(std::memory_order_acquire);
        // A child of fork() has none of its parent's threads, and their lock may have been held at the fork: the
        // parent's pool is left alone (never freed, as no pool is) and the child makes a new one.
        while (found == nullptr || found->process_ != ::getpid()) {
            auto* made = new WorkerPool();
            if (pool.compare_exchange_strong(found, made, std::memory_order_acq_rel)) return *made;
            delete made;  // another thread made one first; `found` now holds it
        }
        return *found;
    }

    /// Hands `batch` to up to `helpers` threads, starting threads up to that number; fewer where the system
    /// refuses more, none while the pool stops.
    void share(const std::shared_ptr<Batch>& batch, std::size_t helpers) {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return;
            while (threads_.size() < helpers) {
                try {
                    threads_.emplace_back([this] { serve(); });
                    caller_core_ = -1;  // the new thread may run anywhere
                } catch (const std::system_error&) {
                    break;
                }
            }
            keep_off_caller_core();
            for (std::size_t helper = 0; helper < std::min(helpers, threads_.size()); ++helper) {
                queue_.push_back(batch);
            }
            queued_.store(queue_.size(), std::memory_order_relaxed);
        }
        work_arrived_.notify_all();
    }

    /// Ends every thread once the batches handed out are through and waits for them, so that a process forks with
    /// no thread of its own running; the next shared batch starts new ones.
    void stop() {
        std::vector<std::thread> ending;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
            ending.swap(threads_);
        }
        work_arrived_.notify_all();
        for (std::thread& thread : ending) thread.join();
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = false;
    }

private:
    WorkerPool() = default;

    // Keeps the workers off the core of the calling thread (with the lock held): woken there while the other cores
    // are busy, a worker takes that core from the caller, which then waits for it instead of working beside it.
    // Changed only when the caller has moved to another core, so most calls make no system call.
    void keep_off_caller_core() {
#if defined(__linux__)
        const int core = ::sched_getcpu();
        if (core < 0 || core == caller_core_) return;
        caller_core_ = core;
        cpu_set_t cores;
        if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return;
        CPU_CLR(core, &cores);
        if (CPU_COUNT(&cores) == 0) return;  // the caller may run on one core only: the workers share it
        for (std::thread& thread : threads_) ::pthread_setaffinity_np(thread.native_handle(), sizeof cores, &cores);
#endif
    }

    // A worker that has just finished watches for the next batch a little before it sleeps: an optimiser hands
    // batch after batch, and waking a sleeping thread takes tens of microseconds on a virtual machine.
    void watch_for_work() const {
        const auto until = std::chrono::steady_clock::now() + watch_after_work;
        while (queued_.load(std::memory_order_relaxed) == 0) {
            for (int pause = 0; pause < 64; ++pause) pause_briefly();
            if (std::chrono::steady_clock::now() >= until) return;
        }
    }

    void serve() {
        for (;;) {
            watch_for_work();
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock<std::mutex> guard(lock_);
                work_arrived_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                batch = std::move(queue_.front());
                queue_.pop_front();
                queued_.store(queue_.size(), std::memory_order_relaxed);
            }
            work_on(*batch);
        }
    }

    const pid_t process_ = ::getpid();
    std::mutex lock_;
    std::condition_variable work_arrived_;
    std::deque<std::shared_ptr<Batch>> queue_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> queued_{0};  // queue_.size(), read without the lock
    bool stopping_ = false;
    int caller_core_ = -1;  // the core the workers were last kept off
};

// The calling thread computes a chunk it holds straight into the values.
inline void compute(Batch& batch, std::size_t index) {
    const std::size_t begin = batch.begin(index);
    try {
        batch.evaluate(batch.points + begin * batch.width, batch.size(index), batch.values + begin);
    } catch (...) {
        batch.fail(index, std::current_exception());
    }
}

}  // namespace work_sharing_detail

/// Ends the worker threads of shared batches once their batches are through, and waits for them: before a fork.
/// The next shared batch starts new ones.
inline void stop_worker_threads() {
    work_sharing_detail::WorkerPool::current().stop();
}

/// What a call to share_rows leaves behind: whether its points are still read, and its error.
class SharedRows {
public:
    SharedRows() = default;
    explicit SharedRows(std::shared_ptr<const work_sharing_detail::Batch> batch) : batch_(std::move(batch)) {}

    /// True while a worker thread may still read the points: one that the system set aside in a chunk that the
    /// calling thread took over. It writes nothing, and its values are dropped.
    bool points_in_use() const { return batch_ && batch_->readers.load() > 0; }
    /// Rethrows the error of the earliest failing chunk, if a chunk failed.
    void rethrow_error() const {
        if (batch_ && batch_->error) std::rethrow_exception(batch_->error);
    }

private:
    std::shared_ptr<const work_sharing_detail::Batch> batch_;
};

/// Evaluates `count` points of `width` coordinates (row after row at `points`) into `values` in chunks of `chunk`
/// points that `workers` threads (the calling thread one of them) take as they become free. When none is left the
/// calling thread takes over the chunks that other threads still compute and computes them itself, so it never
/// waits for a thread that the system has set aside; the values are the same bits whoever computes them, and none
/// is written after the return. The points must stay readable until the result says they are no longer read.
/// After an error no chunk is started; the error of the earliest failing chunk is in the result, once every chunk
/// before it has run (an error of a call kept on the calling thread is thrown).
[[nodiscard]] inline SharedRows share_rows(const double* points, std::size_t count, std::size_t width, double* values,
                                           std::size_t chunk, std::size_t workers, BlockEvaluator evaluate) {
    using namespace work_sharing_detail;
    chunk = std::max<std::size_t>(chunk, 1);
    if (workers <= 1 || count <= chunk) {
        evaluate(points, count, values);
        return {};
    }
    const auto batch = std::make_shared<Batch>(points, count, width, values, chunk, workers, std::move(evaluate));
    WorkerPool::current().share(batch, batch->regions - 1);
    if (auto* hook = sharing_hooks().caller_starts.load()) hook();
    for (std::size_t taken = batch->next.fetch_add(1, std::memory_order_relaxed); taken < batch->chunks;
         taken = batch->next.fetch_add(1, std::memory_order_relaxed)) {
        const std::size_t index = batch->handed_out(taken);
        batch->states[index].store(Caller, std::memory_order_relaxed);  // handed out to this thread alone
        compute(*batch, index);
    }
    // Every chunk ends Done or held by this thread; chunks from the earliest error on are left uncomputed.
    for (std::size_t index = 0; index < batch->chunks; ++index) {
        for (;;) {
            const std::uint8_t state = batch->states[index].load(std::memory_order_acquire);
            if (state == Done || state == Caller) break;
            if (state == Publishing) {
                std::this_thread::yield();  // a copy of one chunk's values; on a crowded core the copier may be next
                continue;
            }
            if (batch->take(index, state, Caller)) {
                if (index < batch->error_chunk.load(std::memory_order_relaxed)) compute(*batch, index);
                break;
            }
        }
    }
    return SharedRows(batch);
}

}  // namespace Tolvarine::python
