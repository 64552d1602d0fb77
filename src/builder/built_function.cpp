#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "tolvarine/builder.hpp"

namespace Tolvarine::detail {

namespace {

// Working vectors live per thread, one set per nesting level: calls on other threads never share them, and a
// nested composed child evaluated inside a component gets the next level instead of its parent's vectors.
// They grow on first use and are reused afterwards, so evaluation does not allocate.
class ScratchLease {
public:
    ScratchLease() {
        Stack& stack = thread_stack();
        if (stack.depth == stack.levels.size()) {
            stack.levels.push_back(std::make_unique<FunctionBuilder::Scratch>());
        }
        scratch_ = stack.levels[stack.depth].get();
        ++stack.depth;
    }
    ~ScratchLease() { --thread_stack().depth; }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    FunctionBuilder::Scratch& scratch() const { return *scratch_; }

private:
    struct Stack {
        std::vector<std::unique_ptr<FunctionBuilder::Scratch>> levels;
        std::size_t depth = 0;
    };

    static Stack& thread_stack() {
        thread_local Stack stack;
        return stack;
    }

    FunctionBuilder::Scratch* scratch_;
};

}  // namespace

BuiltFunction::BuiltFunction(int dimension, std::vector<FunctionBuilder::EvaluableComponent> components,
                             std::shared_ptr<const CompositionFunction> composition)
    : dimension_(dimension), components_(std::move(components)), composition_(std::move(composition)) {}

void BuiltFunction::evaluate_block(const double* data, std::size_t count, int dimension, double* out) const {
    if (count == 0) return;
    require(dimension == dimension_, "benchmark function input dimension mismatch");
    const ScratchLease lease;
    FunctionBuilder::Scratch& scratch = lease.scratch();
    const auto width = static_cast<std::size_t>(dimension_);
    scratch.point.resize(width);
    double* point = scratch.point.data();
    for (std::size_t i = 0; i < count; ++i) {
        const double* row = data + i * width;
        for (std::size_t j = 0; j < width; ++j) point[j] = row[j];
        out[i] = evaluate_point(scratch.point, scratch);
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

double BuiltFunction::evaluate_point(const std::vector<double>& x, FunctionBuilder::Scratch& scratch) const {
    constexpr double failed = std::numeric_limits<double>::infinity();
    scratch.values.resize(components_.size());
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (!FunctionBuilder::evaluate_component(components_[i], x, scratch.transformed, scratch.mapped,
                                                 scratch.values[i])) {
            return failed;
        }
    }
    const double composed = composition_->apply(x, scratch.values);
    return std::isfinite(composed) ? composed : failed;
}

}  // namespace Tolvarine::detail
