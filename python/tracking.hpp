#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The per-evaluation bookkeeping of a tracked problem, kept in C++ so that a tracked call costs one call into the
// module: the counts, best-so-far value and point, budget and target of a run, and the buffered rows of its log.
namespace Tolvarine::python {

/// The smallest of `count` values (infinity for none), NaN values left out. Independent running minima keep the
/// comparisons from waiting on each other; any order gives the same minimum, up to the sign of a zero.
inline double batch_minimum(const double* values, std::size_t count) noexcept {
    constexpr double none = std::numeric_limits<double>::infinity();
    std::size_t i = 0;
    double smallest = none;
#if defined(__SSE2__)
    // minpd(v, m) is v < m ? v : m in each lane, the rule of the loop at the end: four chains of two lanes, the
    // pairs left over spread over three of them.
    __m128d m0 = _mm_set1_pd(none), m1 = m0, m2 = m0, m3 = m0;
    for (; i + 8 <= count; i += 8) {
        m0 = _mm_min_pd(_mm_loadu_pd(values + i), m0);
        m1 = _mm_min_pd(_mm_loadu_pd(values + i + 2), m1);
        m2 = _mm_min_pd(_mm_loadu_pd(values + i + 4), m2);
        m3 = _mm_min_pd(_mm_loadu_pd(values + i + 6), m3);
    }
    for (__m128d* chain : {&m0, &m1, &m2}) {
        if (i + 2 > count) break;
        *chain = _mm_min_pd(_mm_loadu_pd(values + i), *chain);
        i += 2;
    }
    double lanes[2];
    _mm_storeu_pd(lanes, _mm_min_pd(_mm_min_pd(m0, m1), _mm_min_pd(m2, m3)));
    smallest = std::min(lanes[0], lanes[1]);
#else
    double lanes[4] = {none, none, none, none};
    for (; i + 4 <= count; i += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            lanes[lane] = values[i + lane] < lanes[lane] ? values[i + lane] : lanes[lane];
        }
    }
    smallest = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
#endif
    for (; i < count; ++i) smallest = values[i] < smallest ? values[i] : smallest;
    return smallest;
}

/// The rows a log keeps of one run, held in memory until the run is taken: evaluation numbers (from 1) and
/// precisions (value − f_opt), of every improvement or of every evaluation.
class TraceRecorder {
public:
    explicit TraceRecorder(bool every_evaluation) : every_evaluation_(every_evaluation) {}

    bool every_evaluation() const noexcept { return every_evaluation_; }

    /// Rows of `count` values evaluated from evaluation `first` on, `best` being the best value before them and
    /// `smallest` their minimum; a value improves when it is below every value before it.
    void record(std::uint64_t first, const double* values, std::size_t count, double best, double smallest,
                double f_opt) {
        if (!every_evaluation_ && !(smallest < best)) return;
        for (std::size_t i = 0; i < count; ++i) {
            const bool improved = values[i] < best;
            if (improved) best = values[i];
            if (improved || every_evaluation_) add(first + i, values[i] - f_opt);
        }
    }

    void add(std::uint64_t evaluation, double precision) {
        evaluations_.push_back(static_cast<std::int64_t>(evaluation));
        precisions_.push_back(precision);
    }

    const std::vector<std::int64_t>& evaluations() const noexcept { return evaluations_; }
    const std::vector<double>& precisions() const noexcept { return precisions_; }

    /// Forgets the rows; the buffers keep their capacity for the next run.
    void clear() noexcept {
        evaluations_.clear();
        precisions_.clear();
    }

private:
    bool every_evaluation_;
    std::vector<std::int64_t> evaluations_;
    std::vector<double> precisions_;
};

/// Counts the evaluations of a run and keeps its best value and point, the evaluation that reached the target
/// and whether the budget or the target ends the run.
class RunTracker {
public:
    enum class Stop { Running, TargetReached, BudgetExhausted };

    RunTracker(std::size_t dimension, std::optional<std::uint64_t> budget, double f_opt, double target_precision,
               bool stop_at_target)
        : budget_(budget),
          f_opt_(f_opt),
          target_precision_(target_precision),
          stop_at_target_(stop_at_target),
          best_x_(dimension) {}

    /// Forgets the run: no evaluation, no best point.
    void start_run() noexcept {
        evaluations_ = 0;
        best_evaluation_ = 0;
        target_hit_evaluation_.reset();
        best_y_ = std::numeric_limits<double>::infinity();
        has_best_x_ = false;
    }

    /// Why the next call may not evaluate anything: the target reached (only with stop_at_target), then the budget.
    Stop stop() const noexcept {
        if (stop_at_target_ && target_hit_evaluation_) return Stop::TargetReached;
        if (budget_ && evaluations_ >= *budget_) return Stop::BudgetExhausted;
        return Stop::Running;
    }

    /// How many of `requested` points the budget still admits.
    std::size_t fitting(std::size_t requested) const noexcept {
        if (!budget_) return requested;
        const std::uint64_t left = *budget_ - evaluations_;
        return left < requested ? static_cast<std::size_t>(left) : requested;
    }

    /// Counts `count` points (row-major) evaluated to `values`, whose minimum is `smallest`; the first of equal
    /// best values is kept.
    void track(const double* points, std::size_t count, const double* values, double smallest) {
        const std::uint64_t first = evaluations_ + 1;
        evaluations_ += count;
        if (!(smallest < best_y_)) return;
        const auto best = static_cast<std::size_t>(std::find(values, values + count, smallest) - values);
        best_y_ = values[best];
        const std::size_t width = best_x_.size();
        std::copy(points + best * width, points + (best + 1) * width, best_x_.begin());
        has_best_x_ = true;
        best_evaluation_ = first + best;
        if (!target_hit_evaluation_ && best_y_ - f_opt_ <= target_precision_) {
            for (std::size_t i = 0; i <= best; ++i) {
                if (values[i] - f_opt_ <= target_precision_) {
                    target_hit_evaluation_ = first + i;
                    break;
                }
            }
        }
    }

    std::optional<std::uint64_t> budget() const noexcept { return budget_; }
    double f_opt() const noexcept { return f_opt_; }
    double target_precision() const noexcept { return target_precision_; }
    bool stop_at_target() const noexcept { return stop_at_target_; }
    std::uint64_t evaluations() const noexcept { return evaluations_; }
    double best_y() const noexcept { return best_y_; }
    /// The best point, or nullptr before the first evaluation.
    const std::vector<double>* best_x() const noexcept { return has_best_x_ ? &best_x_ : nullptr; }
    std::uint64_t best_evaluation() const noexcept { return best_evaluation_; }
    std::optional<std::uint64_t> target_hit_evaluation() const noexcept { return target_hit_evaluation_; }

private:
    std::optional<std::uint64_t> budget_;
    double f_opt_;
    double target_precision_;
    bool stop_at_target_;
    std::uint64_t evaluations_ = 0;
    std::uint64_t best_evaluation_ = 0;
    std::optional<std::uint64_t> target_hit_evaluation_;
    double best_y_ = std::numeric_limits<double>::infinity();
    std::vector<double> best_x_;
    bool has_best_x_ = false;
};

}  // namespace Tolvarine::python
