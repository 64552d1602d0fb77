#include "builder/built_function.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/kernels.hpp"

namespace Tolvarine::detail {

namespace {

// Working vectors live per thread, one set per call in progress: calls on other threads never share them, and a
// call made from inside another on the same thread (a type-erased child evaluating some function) gets the next
// level instead of its caller's vectors; a nested composed child works in its parent's nested() scratch. They grow
// on first use and are reused afterwards, so evaluation does not allocate.
class ScratchLease {
public:
    // The stack is looked up once per lease: in the extension module each thread-local access is a call.
    ScratchLease() : stack_(thread_stack()) {
        if (stack_.depth == stack_.levels.size()) {
            stack_.levels.push_back(std::make_unique<EvaluationScratch>());
        }
        scratch_ = stack_.levels[stack_.depth].get();
        ++stack_.depth;
    }
    ~ScratchLease() { --stack_.depth; }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    EvaluationScratch& scratch() const { return *scratch_; }

private:
    struct Stack {
        std::vector<std::unique_ptr<EvaluationScratch>> levels;
        std::size_t depth = 0;
    };

    static Stack& thread_stack() {
        thread_local Stack stack;
        return stack;
    }

    Stack& stack_;
    EvaluationScratch* scratch_;
};

// Points go through the components a block at a time, so that per-component set-up (the virtual calls, the
// basic function's dispatch) is paid once per block; every point keeps its own operation order.
constexpr std::size_t block_points = 64;

}  // namespace

BuiltFunction::BuiltFunction(int dimension, std::vector<EvaluableComponent> components,
                             std::shared_ptr<const CompositionFunction> composition)
    : dimension_(dimension), components_(std::move(components)), composition_(std::move(composition)) {}

void BuiltFunction::evaluate_block(const double* data, std::size_t count, int dimension, double* out) const {
    if (count == 0) return;
    require(dimension == dimension_, "benchmark function input dimension mismatch");
    const ScratchLease lease;
    evaluate_block(data, count, out, lease.scratch());
}

void BuiltFunction::evaluate_block(const double* data, std::size_t count, double* out,
                                   EvaluationScratch& scratch) const {
    const auto width = static_cast<std::size_t>(dimension_);
    for (std::size_t start = 0; start < count; start += block_points) {
        evaluate_chunk(data + start * width, std::min(block_points, count - start), out + start, scratch);
    }
}

double BuiltFunction::evaluate(const std::vector<double>& x) const {
    double value = 0.0;
    evaluate_block(x.data(), 1, static_cast<int>(x.size()), &value);
    return value;
}

std::vector<double> BuiltFunction::evaluate_batch(const std::vector<std::vector<double>>& points) const {
    std::vector<double> values(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        evaluate_block(points[i].data(), 1, static_cast<int>(points[i].size()), &values[i]);
    }
    return values;
}

void BuiltFunction::evaluate_chunk(const double* data, std::size_t count, double* out,
                                   EvaluationScratch& scratch) const {
    const auto width = static_cast<std::size_t>(dimension_);
    const std::size_t component_count = components_.size();
    // A NaN coordinate fails the point even where no component reads that coordinate.
    scratch.failed.resize(count);
    for (std::size_t p = 0; p < count; ++p) scratch.failed[p] = any_nan(data + p * width, width) ? 1 : 0;
    scratch.values.resize(component_count * count);
    for (std::size_t k = 0; k < component_count; ++k) {
        evaluate_component_block(components_[k], data, count, width, scratch.values.data() + k * count, scratch);
    }
    scratch.point.resize(width);
    scratch.point_values.resize(component_count);
    for (std::size_t p = 0; p < count; ++p) {
        if (scratch.failed[p]) {
            out[p] = failed_value;
            continue;
        }
        std::copy(data + p * width, data + (p + 1) * width, scratch.point.begin());
        for (std::size_t k = 0; k < component_count; ++k) scratch.point_values[k] = scratch.values[k * count + p];
        const double composed = composition_->apply(scratch.point, scratch.point_values);
        out[p] = std::isfinite(composed) ? composed : failed_value;
    }
}

double final_function_value(double raw, double scale, double fopt) noexcept {
    constexpr double value_limit = 1e300;
    if (!std::isfinite(raw)) {
        return value_limit;
    }
    // The raw value is 0 at the optimum and never below it in exact arithmetic, but rounding in a composition
    // (the smooth maximum of nearly equal values) can undershoot by an ulp; no point may evaluate below fopt.
    double scaled = std::max(raw, 0.0) * scale;
    if (!std::isfinite(scaled) || scaled > value_limit) {
        scaled = value_limit;
    }
    const double value = scaled + fopt;
    if (!std::isfinite(value) || value > value_limit) {
        return value_limit;
    }
    return std::max(value, -value_limit);
}

ScaledFunction::ScaledFunction(std::shared_ptr<const BuiltFunction> raw, double scale, double fopt)
    : raw_(std::move(raw)), scale_(scale), fopt_(fopt) {}

void ScaledFunction::evaluate_block(const double* data, std::size_t count, int dimension, double* out) const {
    raw_->evaluate_block(data, count, dimension, out);
    scale_values(out, count);
}

void ScaledFunction::evaluate_block(const double* data, std::size_t count, double* out,
                                    EvaluationScratch& scratch) const {
    raw_->evaluate_block(data, count, out, scratch);
    scale_values(out, count);
}

void ScaledFunction::scale_values(double* values, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) values[i] = final_function_value(values[i], scale_, fopt_);
}

double ScaledFunction::evaluate(const std::vector<double>& x) const {
    return evaluate(x.data(), static_cast<int>(x.size()));
}

double ScaledFunction::evaluate(const double* x, int dimension) const {
    double value = 0.0;
    evaluate_block(x, 1, dimension, &value);
    return value;
}

std::vector<double> ScaledFunction::evaluate_batch(const std::vector<std::vector<double>>& points) const {
    std::vector<double> values = raw_->evaluate_batch(points);
    for (double& value : values) value = final_function_value(value, scale_, fopt_);
    return values;
}

}  // namespace Tolvarine::detail
