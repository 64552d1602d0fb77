/*
 * Wraps a basic or composed function with the bookkeeping of an optimisation run and exposes it to
 * Python. A call first checks that the run is still open, cuts the batch to what the tracker lets
 * through, evaluates it, and passes the values to the tracker, then to the recorders and last to
 * the Python observers. A finished run is reported through exceptions that have to be created at
 * import, before a tracked call can raise them. The rest turns recorded rows into arrays and log
 * text.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bindings.hpp"
#include "evaluation.hpp"
#include "single_point_call.hpp"
#include "tolvarine/basic.hpp"
#include "tolvarine/spec.hpp"
#include "tracking.hpp"

namespace Tolvarine::python {

namespace {

// The exceptions that end a run; created once with the module and kept for its lifetime.
struct RunFinishedErrors {
    // Plain handles, which do not count references: they stay valid because the exception types
    // live as long as the module. They are null until bind_run_finished_errors fills them.
    py::handle run_finished;
    py::handle budget_exhausted;
    py::handle target_reached;
};
RunFinishedErrors run_finished_errors;

// Sets the Python error indicator first, because error_already_set picks up the pending error when
// it is constructed. Needs the GIL. Being noreturn, it lets the switch in raise_if_done end its
// cases without a break.
[[noreturn]] void raise(py::handle type, const std::string& message) {
    PyErr_SetString(type.ptr(), message.c_str());
    throw py::error_already_set();
}

py::array_t<double> copy_to_array(const double* data, std::size_t count) {
    return py::array_t<double>(static_cast<py::ssize_t>(count), data);
}

// Clears a flag on every way out of a call.
class BusyGuard {
public:
    // The flag is held by reference and must outlive the guard. The destructor clears it whatever
    // it was before, so guards do not nest: the caller has to check that the flag is false before
    // making one.
    explicit BusyGuard(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyGuard() { busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& busy_;
};

/// A function wrapped with the bookkeeping of a run; what Problem in the workflow package builds on.
class TrackedProblem {
public:
    using Function = std::variant<BasicF, std::shared_ptr<const BenchmarkFunction>>;

    // Members are initialised in the order they are declared, not the order written here.
    // dimension() and f_opt_of() both read function_, so function_ must stay declared above
    // tracker_.
    TrackedProblem(Function function, std::optional<std::uint64_t> budget, double target_precision, bool stop_at_target)
        : function_(std::move(function)),
          tracker_(static_cast<std::size_t>(dimension()), budget, f_opt_of(function_), target_precision,
                   stop_at_target) {}

    // wrapped() turns either alternative into a plain reference, so one generic lambda covers
    // both.
    int dimension() const {
        return std::visit([](const auto& function) { return dimension_of(wrapped(function)); }, function_);
    }

    const RunTracker& tracker() const noexcept { return tracker_; }

    py::object call(py::handle points, py::object out, int threads) {
        // Comes before the points are read, so a finished run raises its own exception even when
        // the arguments are malformed.
        raise_if_done();
        // An observer that calls the problem again from inside observe arrives here with the flag
        // set and gets this error instead of counting evaluations in the middle of a batch.
        if (busy_) {
            throw std::runtime_error(
                "this tracked problem is already evaluating a call (from another thread, or from an observer); "
                "a run's count and best point allow one call at a time");
        }
        PointsArgument argument(points, std::move(out), threads);
        // Tracking needs rows it can count, so arrays of three or more dimensions are refused
        // before anything is evaluated or counted.
        if (argument.ndim() > 2) {
            throw py::value_error("expected one point (1-D) or a batch of points (2-D), got " +
                                  std::to_string(argument.ndim()) + " dimensions");
        }
        const std::size_t requested = argument.count();
        // With a budget of 100, 97 evaluations spent and a batch of 5, requested is 5 and limit is
        // 3: the first three points are evaluated and tracked, and the check after the evaluation
        // raises.
        const std::size_t limit = tracker_.fitting(requested);
        py::object values;
        {
            // The guard covers the evaluation and the observers called from it, and ends with this
            // block. An exception from either clears the flag too, so the problem can be called
            // again.
            BusyGuard guard(busy_);
            // Handed to evaluate as its callback. The third argument is not needed here, as the
            // tracker was given the dimension when it was built.
            const auto seen = [this](const double* rows, std::size_t count, std::size_t, const double* results) {
                this->seen(rows, count, results);
            };
            values = std::visit(
                [&](const auto& function) { return argument.evaluate(wrapped(function), limit, seen, true); },
                function_);
        }
        // Looked at only when points were left out. A batch that uses up the budget exactly, say 2
        // points with 2 evaluations left, still returns its values, and the next call raises
        // instead. When this does raise, the values are not returned, though the tracker and the
        // feeds have seen them.
        if (limit < requested) raise_if_done();
        return values;
    }

    // Recorders and observers stay attached across runs; only the tracker is reset. A reset during
    // a call would change the count and best value that the call is working with, hence the
    // refusal.
    void start_run() {
        if (busy_) throw std::runtime_error("a tracked problem cannot start a new run while it evaluates a call");
        tracker_.start_run();
    }

    // Nothing looks for duplicates: a recorder attached twice is fed twice, and detach removes one
    // entry per call.
    void attach_recorder(std::shared_ptr<TraceRecorder> recorder) { recorders_.push_back(std::move(recorder)); }
    void attach_observer(py::object observer) { observers_.push_back(std::move(observer)); }

    /// Stops feeding `feed` (a recorder or an observer given to an attach call); true when it was fed.
    bool detach(py::handle feed) {
        // Observers are matched by object identity, not by Python equality, so an observer with
        // its own __eq__ cannot be mistaken for another. Returning right after erase matters,
        // since erase invalidates the iterator.
        for (auto it = observers_.begin(); it != observers_.end(); ++it) {
            if (it->is(feed)) {
                observers_.erase(it);
                return true;
            }
        }
        // Anything that is not a TraceRecorder cannot be in recorders_, and the cast below would
        // throw for it. This makes detaching an unknown object a plain false.
        if (!py::isinstance<TraceRecorder>(feed)) return false;
        // Recorders are compared by the address of the C++ object, because recorders_ holds shared
        // pointers and not Python objects.
        const auto* recorder = feed.cast<const TraceRecorder*>();
        for (auto it = recorders_.begin(); it != recorders_.end(); ++it) {
            if (it->get() == recorder) {
                recorders_.erase(it);
                return true;
            }
        }
        return false;
    }

private:
    static const BasicF& wrapped(const BasicF& function) { return function; }
    static const BenchmarkFunction& wrapped(const std::shared_ptr<const BenchmarkFunction>& function) {
        return *function;
    }
    static double f_opt_of(const Function& function) {
        if (const auto* basic = std::get_if<BasicF>(&function)) return basic->f_opt;
        // Index 1 is the shared pointer to a BenchmarkFunction, the only alternative left once
        // get_if has failed.
        return std::get<1>(function)->get_fopt();
    }

    void raise_if_done() const {
        switch (tracker_.stop()) {
            case RunTracker::Stop::Running:
                return;
            // The braces give precision a scope of its own; without them the jump to the next case
            // label would cross its declaration.
            case RunTracker::Stop::TargetReached: {
                char precision[32];
                // %g keeps the message short: a target precision of 1e-8 reads as 1e-08.
                std::snprintf(precision, sizeof precision, "%g", tracker_.target_precision());
                raise(run_finished_errors.target_reached, std::string("target precision ") + precision +
                                                              " reached at evaluation " +
                                                              std::to_string(*tracker_.target_hit_evaluation()));
            }
            case RunTracker::Stop::BudgetExhausted:
                // The budget is dereferenced without a check, as this state can only arise in a
                // run that has one.
                raise(run_finished_errors.budget_exhausted,
                      "evaluation budget of " + std::to_string(*tracker_.budget()) + " spent");
        }
    }

    void seen(const double* points, std::size_t count, const double* values) {
        if (count == 0) return;
        // Read before track() moves the counter on. After 40 evaluations, a batch of 10 is
        // numbered from 41 to 50, so first is 41.
        const std::uint64_t first = tracker_.evaluations() + 1;
        // Also has to be read before track(), which may lower the best value. Recorders and
        // observers need the old one to tell which values of the batch were improvements.
        const double best_before = tracker_.best_y();
        // Computed once and shared by the tracker and every recorder, so that the batch is not
        // scanned for its minimum again.
        const double smallest = batch_minimum(values, count);
        tracker_.track(points, count, values, smallest);
        for (const auto& recorder : recorders_) {
            recorder->record(first, values, count, best_before, smallest, tracker_.f_opt());
        }
        // The arrays are built only when somebody listens. Observers come last, so if one raises,
        // the tracker and the recorders already hold the batch.
        if (!observers_.empty()) notify(first, values, count, best_before);
    }

    // Python observers see the batch as arrays: the values and which of them improved on the best before.
    void notify(std::uint64_t first, const double* values, std::size_t count, double best) {
        py::array_t<double> batch = copy_to_array(values, count);
        py::array_t<bool> improved(static_cast<py::ssize_t>(count));
        bool* flags = improved.mutable_data();
        for (std::size_t i = 0; i < count; ++i) {
            // Each value is compared with the best so far, including earlier values of this batch.
            // With best 5 and values 7, 4, 6, 3 the flags are false, true, false, true. A value
            // equal to the best is no improvement, and neither is NaN, as comparisons with it are
            // false.
            flags[i] = values[i] < best;
            if (flags[i]) best = values[i];
        }
        // The reference policy hands observers the existing problem, not a copy, so what they read
        // from it is the live state with this batch already counted.
        const py::object self = py::cast(this, py::return_value_policy::reference);
        const std::vector<py::object> observers = observers_;  // an observer may detach itself
        // The observers are called in the order they were attached and get the same two arrays, so
        // one that writes into them changes what the later ones see.
        for (const py::object& observer : observers) observer.attr("observe")(self, first, batch, improved);
    }

    Function function_;
    RunTracker tracker_;
    // Shared with the Python objects, so a recorder goes on being fed even when Python code has
    // dropped its own reference.
    std::vector<std::shared_ptr<TraceRecorder>> recorders_;
    std::vector<py::object> observers_;
    // True while call() evaluates; call() and start_run() refuse to go on when it is set.
    bool busy_ = false;
};

// A BasicF is copied into the problem, while a BenchmarkFunction is shared with the Python object.
// The isinstance checks come first so that other types reach the TypeError with their type name
// instead of a cast failure.
TrackedProblem::Function function_argument(const py::object& function) {
    if (py::isinstance<BasicF>(function)) return function.cast<BasicF>();
    if (py::isinstance<BenchmarkFunction>(function)) {
        return std::shared_ptr<const BenchmarkFunction>(function.cast<std::shared_ptr<BenchmarkFunction>>());
    }
    throw py::type_error(std::string("a tracked problem wraps a BasicF or a BenchmarkFunction, not ") +
                         Py_TYPE(function.ptr())->tp_name);
}

// Both branches are spelled as py::object because the conditional operator needs one common type.
py::object optional_count(std::optional<std::uint64_t> count) {
    return count ? py::object(py::int_(*count)) : py::object(py::none());
}

// Appends the text Python's repr() gives a float: the shortest digits that read back to the same double, in
// fixed notation for decimal exponents from -4 to 15 (with ".0" for a whole number), else as d.ddde+XX.
void append_float_repr(std::string& text, double value) {
    // NaN and infinity are handled first because their text has no 'e', which the parsing below
    // relies on. The sign of a NaN is dropped, as in repr().
    if (std::isnan(value)) {
        text += "nan";
        return;
    }
    if (std::isinf(value)) {
        text += value < 0 ? "-inf" : "inf";
        return;
    }
    // Shortest scientific form needs at most 24 characters, as in -1.7976931348623157e+308, so 32
    // is enough and the error code of to_chars is not looked at.
    char buffer[32];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const char* mantissa = buffer;
    if (*mantissa == '-') {
        text += '-';
        ++mantissa;
    }
    // The text is split into its digits without the point and its exponent: 123.45 arrives as
    // 1.2345e+02 and gives digits 12345 and exponent 2. At most 17 digits occur, which fits
    // digit_buffer.
    const char* e = std::find(mantissa, end, 'e');
    char digit_buffer[24];
    std::size_t digit_count = 0;
    for (const char* c = mantissa; c != e; ++c) {
        if (*c != '.') digit_buffer[digit_count++] = *c;
    }
    const std::string_view digits(digit_buffer, digit_count);
    const char* exponent_text = e + 1;
    // from_chars accepts a minus sign but not a plus, so the plus has to be skipped.
    if (*exponent_text == '+') ++exponent_text;
    int exponent = 0;
    std::from_chars(exponent_text, end, exponent);
    const int point = exponent + 1;  // digits before the decimal point
    const int count = static_cast<int>(digit_count);
    // In terms of the exponent this is below -4 or above 15: 0.00001 has point -4 and becomes
    // 1e-05, and 1e16 has point 17 and becomes 1e+16, while 0.0001 with point -3 stays fixed.
    if (point <= -4 || point > 16) {
        text += digits[0];
        if (count > 1) {
            text += '.';
            text += digits.substr(1);
        }
        text += exponent < 0 ? "e-" : "e+";
        // repr() writes at least two exponent digits, so 5 is padded to 05 and 100 is left alone.
        if (std::abs(exponent) < 10) text += '0';
        text += std::to_string(std::abs(exponent));
    } else if (point <= 0) {
        // For 0.0001 point is -3, which puts three zeros between "0." and the digit 1. For 0.5
        // point is 0 and no zeros are added.
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits;
    } else if (point < count) {
        // The decimal point falls inside the digits: 12345 with point 3 gives 123.45.
        text += digits.substr(0, static_cast<std::size_t>(point));
        text += '.';
        text += digits.substr(static_cast<std::size_t>(point));
    } else {
        // A whole number, padded up to its decimal point: 1500 has digits 15 and point 4, so two
        // zeros and ".0" follow. Zero comes here as well, with digit 0 and point 1, and gives 0.0,
        // or -0.0 with the sign written above.
        text += digits;
        text.append(static_cast<std::size_t>(point - count), '0');
        text += ".0";
    }
}

// The data lines of a run block, "<evaluation> <precision>\n" each.
py::bytes format_trace(const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& evaluations,
                       const py::array_t<double, py::array::c_style | py::array::forcecast>& precisions) {
    // The loop below reads both arrays through raw pointers with one row index, so a shorter one
    // would be read past its end.
    if (evaluations.ndim() != 1 || precisions.ndim() != 1 || evaluations.shape(0) != precisions.shape(0)) {
        throw py::value_error("evaluations and precisions must be 1-D arrays of one length");
    }
    // The c_style and forcecast flags on the parameters make pybind11 deliver contiguous arrays of
    // the right type, converting where needed, so plain pointer indexing is valid.
    const std::int64_t* numbers = evaluations.data();
    const double* values = precisions.data();
    std::string text;
    // A guess at the line length that saves reallocations; longer lines only make the string grow.
    text.reserve(static_cast<std::size_t>(evaluations.shape(0)) * 32);
    char number[24];
    for (py::ssize_t row = 0; row < evaluations.shape(0); ++row) {
        // to_chars writes no terminator, so the end pointer it returns marks where the number
        // stops. The longest int64 takes 20 characters and fits.
        text.append(number, std::to_chars(number, number + sizeof number, numbers[row]).ptr);
        text += ' ';
        append_float_repr(text, values[row]);
        text += '\n';
    }
    return py::bytes(text);
}

void bind_run_finished_errors(py::module_& m) {
    const auto make = [&m](const char* name, const char* doc, py::handle base) {
        const std::string qualified = std::string("tolvarine._tolvarine.") + name;
        // The C API expects a dotted module.class name here and returns null with an error set on
        // failure, which the next line turns into a C++ exception.
        PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base.ptr(), nullptr);
        if (type == nullptr) throw py::error_already_set();
        m.add_object(name, py::handle(type));  // the module keeps the reference made here
        return py::handle(type);
    };
    // The base type must be made first, because the other two are created with it as their parent.
    // Catching RunFinished therefore catches both.
    run_finished_errors.run_finished =
        make("RunFinished",
             "Raised by a tracked problem when the run is over; optimisers let it propagate, runners catch it.",
             PyExc_Exception);
    run_finished_errors.budget_exhausted =
        make("BudgetExhausted", "The evaluation budget is spent.", run_finished_errors.run_finished);
    run_finished_errors.target_reached = make(
        "TargetReached", "The best value is within the target precision of the optimum (only with stop_at_target).",
        run_finished_errors.run_finished);
}

void bind_trace_recorder(py::module_& m) {
    // The holder is a shared_ptr so that attach_recorder can take a share of the same recorder
    // that Python holds.
    py::class_<TraceRecorder, std::shared_ptr<TraceRecorder>>(m, "_TraceRecorder", R"doc(
The rows a run log keeps, buffered in memory: evaluation numbers (from 1) and precisions (value - f_opt) of every
improvement, or of every evaluation with every_evaluation=True.

A tracked problem fed with it (Problem.attach) records into it inside the compiled call; tolvarine.logger.RunRecorder
builds on it.)doc")
        .def(py::init<bool>(), py::arg("every_evaluation") = false,
             "A recorder of improvements only, or of every evaluation.")
        .def_property_readonly("every_evaluation", &TraceRecorder::every_evaluation,
                               "True when every evaluation is recorded, not only the improvements.")
        .def(
            "observe",
            [](TraceRecorder& recorder, const py::object& problem, std::uint64_t first_evaluation,
               const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
               const py::array_t<bool, py::array::c_style | py::array::forcecast>& improved) {
                if (values.ndim() != 1 || improved.ndim() != 1 || values.shape(0) != improved.shape(0)) {
                    throw py::value_error("values and improved must be 1-D arrays of one length");
                }
                // Read by attribute, so any object with a numeric f_opt will do, and read once per
                // batch, before any row is added.
                const double f_opt = problem.attr("f_opt").cast<double>();
                for (py::ssize_t i = 0; i < values.shape(0); ++i) {
                    if (recorder.every_evaluation() || improved.data()[i]) {
                        // Values are numbered in sequence from first_evaluation: with 11 as the
                        // first, the value at index 2 is evaluation 13.
                        recorder.add(first_evaluation + static_cast<std::uint64_t>(i), values.data()[i] - f_opt);
                    }
                }
            },
            py::arg("problem"), py::arg("first_evaluation"), py::arg("values"), py::arg("improved"),
            "Records a batch by hand: values were evaluations first_evaluation onwards of problem (whose f_opt is "
            "subtracted); improved marks the new bests.")
        .def(
            "take_trace",
            [](TraceRecorder& recorder) {
                // A reference into the recorder's own storage, so both arrays have to be copied
                // out before clear() empties it.
                const auto& numbers = recorder.evaluations();
                py::array_t<std::int64_t> evaluations(static_cast<py::ssize_t>(numbers.size()), numbers.data());
                py::array_t<double> precisions =
                    copy_to_array(recorder.precisions().data(), recorder.precisions().size());
                recorder.clear();
                return py::make_tuple(evaluations, precisions);
            },
            "The rows recorded so far as (evaluations, precisions), an int64 and a float64 array; the recorder "
            "starts afresh.");

    m.def("_format_trace", &format_trace, py::arg("evaluations"), py::arg("precisions"),
          "The data lines of a run block as bytes, '<evaluation> <precision>\\n' per row, each precision written "
          "as repr() writes a float; raises ValueError for arrays of different lengths.");
}

// A call with the points as its only positional argument goes straight to the tracker, past the generic dispatch;
// the tracked call reads the points and keywords itself and raises what the bound call would.
py::object call_with_points_only(TrackedProblem& tracked, single_point_detail::Arguments args,
                                 const single_point_detail::Keywords& keywords) {
    // An empty object, which is not the same as None, stands for any other number of positional
    // arguments; the tracker has not been touched at that point.
    if (args.size != 1) return {};
    // keywords.out is only borrowed, so a reference of our own is taken for the length of the
    // call.
    return tracked.call(args[0], py::reinterpret_borrow<py::object>(keywords.out), keywords.threads);
}

void bind_tracked_problem_class(py::module_& m) {
    static const std::string call_doc =
        std::string(
            "Values at one point or a batch, counted against the run: best-so-far, budget and target are updated\n"
            "and the attached recorders and observers see the values. With a budget, a call that cannot be\n"
            "evaluated in full evaluates the points that fit and raises BudgetExhausted; any call after the run is\n"
            "over raises BudgetExhausted, or TargetReached with stop_at_target.\n"
            "\n"
            "Args:\n"
            "    points: one point of d = dimension numbers, or m points.\n") +
        evaluation_keywords_doc +
        "\n"
        "Returns:\n"
        "    A float for a single point (a 1-D array or a flat sequence of d numbers); a 1-D float64 array of m\n"
        "    values (new, or out) for m points given as an array of shape (m, d) or a list of lists.\n"
        "\n"
        "Raises:\n" +
        evaluation_errors_doc + "    RunFinished: BudgetExhausted or TargetReached, as above.\n";
    // Destroyed with the GIL held: it owns references to Python observers.
    py::class_<TrackedProblem> problem(m, "_TrackedProblem", R"doc(
A BasicF or BenchmarkFunction with an evaluation counter, the best-so-far value and point, a budget and a target.

_TrackedProblem(function, budget=None, target_precision=1e-8, stop_at_target=False); tolvarine.Problem builds
on it. Tracking never changes a value.)doc");
    // function_argument runs before the tracker is built, so a wrong type raises without leaving a
    // half-made problem. A budget of None arrives as an empty optional, meaning no limit.
    problem.def(py::init([](const py::object& function, std::optional<std::uint64_t> budget, double target_precision,
                            bool stop_at_target) {
                    return TrackedProblem(function_argument(function), budget, target_precision, stop_at_target);
                }),
                py::arg("function"), py::arg("budget") = py::none(), py::arg("target_precision") = 1e-8,
                py::arg("stop_at_target") = false,
                "Tracks function (a BasicF or a BenchmarkFunction); raises TypeError for anything else.");
    def_evaluation(
        problem, "__call__",
        [](TrackedProblem& tracked, py::handle points, py::object out, int threads) {
            return tracked.call(points, std::move(out), threads);
        },
        call_doc.c_str());
    add_single_point_call<&call_with_points_only>(problem);
    // The return type is spelled out because a deduced one would drop the reference and copy the
    // whole tracker on each property read. The lambda captures nothing, so the getters can hold
    // copies of it.
    const auto tracker = [](const TrackedProblem& tracked) -> const RunTracker& { return tracked.tracker(); };
    problem.def_property_readonly("dimension", &TrackedProblem::dimension, "Number of coordinates of a point.")
        .def_property_readonly(
            "f_opt", [tracker](const TrackedProblem& p) { return tracker(p).f_opt(); },
            "The optimum value of the function, float.")
        .def_property_readonly(
            "budget", [tracker](const TrackedProblem& p) { return optional_count(tracker(p).budget()); },
            "Evaluations a run may spend, int, or None for no limit.")
        .def_property_readonly(
            "target_precision", [tracker](const TrackedProblem& p) { return tracker(p).target_precision(); },
            "How close to the optimum value the best value must come to reach the target, float.")
        .def_property_readonly(
            "stop_at_target", [tracker](const TrackedProblem& p) { return tracker(p).stop_at_target(); },
            "True when reaching the target ends the run.")
        .def_property_readonly(
            "evaluations", [tracker](const TrackedProblem& p) { return tracker(p).evaluations(); },
            "Evaluations of the current run so far, int.")
        .def_property_readonly(
            "best_y", [tracker](const TrackedProblem& p) { return tracker(p).best_y(); },
            "Best value of the current run, float (inf before the first evaluation).")
        .def_property_readonly(
            "best_x",
            [tracker](const TrackedProblem& p) -> py::object {
                // The pointer leads into the tracker's storage, so the point is copied and an
                // array handed out earlier does not change as the run goes on.
                const std::vector<double>* best = tracker(p).best_x();
                if (best == nullptr) return py::none();
                return copy_to_array(best->data(), best->size());
            },
            "The point of best_y as a new float64 array, or None before the first evaluation.")
        .def_property_readonly(
            "best_evaluation", [tracker](const TrackedProblem& p) { return tracker(p).best_evaluation(); },
            "The evaluation (from 1) that found best_y; 0 before the first evaluation.")
        .def_property_readonly(
            "target_hit_evaluation",
            [tracker](const TrackedProblem& p) { return optional_count(tracker(p).target_hit_evaluation()); },
            "The first evaluation (from 1) within the target precision, or None.")
        .def_property_readonly(
            "target_hit", [tracker](const TrackedProblem& p) { return tracker(p).target_hit_evaluation().has_value(); },
            "True once an evaluation of the current run came within the target precision.")
        .def_property_readonly(
            "precision", [tracker](const TrackedProblem& p) { return tracker(p).best_y() - tracker(p).f_opt(); },
            "Best-so-far value minus the optimum value (infinite before the first evaluation).")
        .def_property_readonly(
            "remaining",
            [tracker](const TrackedProblem& p) -> py::object {
                const RunTracker& run = tracker(p);
                if (!run.budget()) return py::none();
                // The subtraction is unsigned and would wrap round if evaluations passed the
                // budget, so it relies on call() evaluating no more than limit points.
                return py::int_(*run.budget() - run.evaluations());
            },
            "Evaluations left in the budget, int, or None without a budget.")
        .def_property_readonly(
            "done", [tracker](const TrackedProblem& p) { return tracker(p).stop() != RunTracker::Stop::Running; },
            "True when the next call would raise: budget spent, or target reached with stop_at_target.")
        .def("_start_run", &TrackedProblem::start_run, "Forgets the counts and best point of the current run.")
        .def("_attach_recorder", &TrackedProblem::attach_recorder, py::arg("recorder"),
             "Feeds a TraceRecorder inside every call from now on.")
        .def("_attach_observer", &TrackedProblem::attach_observer, py::arg("observer"),
             "Calls observer.observe(problem, first_evaluation, values, improved) after every call from now on.")
        .def("_detach", &TrackedProblem::detach, py::arg("feed"),
             "Stops feeding a recorder or observer given to an attach call; returns whether it was fed.");
}

}  // namespace

// The exceptions are made first, so they exist before a tracked call can raise them. The recorder
// is bound before the problem so that the signature of _attach_recorder can show its Python name.
void bind_tracked_problem(py::module_& m) {
    bind_run_finished_errors(m);
    bind_trace_recorder(m);
    bind_tracked_problem_class(m);
}

}  // namespace Tolvarine::python
