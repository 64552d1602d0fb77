import numpy as np
import pytest

import tolvarine as tv
from tolvarine.logger import RunRecorder


class Seen:
    """An observer that keeps what a problem reports."""

    def __init__(self):
        self.batches, self.ended = [], []

    def observe(self, problem, first_evaluation, values, improved):
        self.batches.append((first_evaluation, values.tolist(), improved.tolist()))

    def end_run(self, problem):
        self.ended.append((problem.evaluations, problem.best_y))


@pytest.fixture(scope="module")
def member():
    return tv.SuiteSource.parse("2025_v1").function(5, 35)


@pytest.mark.parametrize("make", [lambda m: tv.BasicF(tv.Rastrigin, 5), lambda m: m], ids=["basic", "suite-member"])
def test_tracking_never_changes_a_value(make, member):
    function = make(member)
    points = np.random.default_rng(3).uniform(-5, 5, size=(40, 5))
    expected = function(points).tolist()
    problem = tv.Problem(function, budget=120)
    assert problem(points).tolist() == expected
    assert [problem(point) for point in points] == expected
    assert problem(points.tolist()).tolist() == expected
    assert problem.evaluations == 120
    assert problem.best_y == min(expected)
    assert problem.best_x.tolist() == points[int(np.argmin(expected))].tolist()


def test_the_best_of_a_batch_is_found_wherever_it_sits():
    # Batches shorter than, as long as and longer than the steps the minimum is taken in, the best at every place.
    for count in (1, 2, 3, 15, 16, 17, 31, 100):
        for place in range(count):
            points = np.full((count, 2), 3.0)
            points[place] = (0.5, 0.0)
            problem = tv.Problem(tv.BasicF(tv.Sphere, 2))
            problem(points)
            assert (problem.best_y, problem.best_evaluation) == (0.25, place + 1), (count, place)


def test_best_so_far_and_improvements_are_reported_in_evaluation_order():
    problem = tv.Problem(tv.BasicF(tv.Sphere, 2))
    seen, improvements, every = Seen(), RunRecorder(), RunRecorder(every_evaluation=True)
    for observer in (seen, improvements, every):
        problem.attach(observer)
    assert problem([3.0, 0.0]) == 9.0
    problem([[4.0, 0.0], [1.0, 1.0], [2.0, 0.0], [0.0, 1.0]])
    assert seen.batches == [(1, [9.0], [True]), (2, [16.0, 2.0, 4.0, 1.0], [False, True, False, True])]
    assert [array.tolist() for array in improvements.take_trace()] == [[1, 3, 5], [9.0, 2.0, 1.0]]
    assert [array.tolist() for array in every.take_trace()] == [[1, 2, 3, 4, 5], [9.0, 16.0, 2.0, 4.0, 1.0]]
    assert (problem.best_y, problem.best_x.tolist(), problem.best_evaluation) == (1.0, [0.0, 1.0], 5)
    problem.detach(seen)
    problem([0.0, 0.5])
    assert len(seen.batches) == 2 and improvements.take_trace()[0].tolist() == [6]
    with pytest.raises(ValueError, match="the observer is not attached to this problem"):
        problem.detach(seen)
    problem.attach(seen)
    problem.reset()
    assert seen.ended == [(6, 0.25)]
    assert (problem.evaluations, problem.best_y, problem.best_x) == (0, np.inf, None)


@pytest.mark.parametrize(
    ("meddle", "message"),
    [
        (lambda problem: problem([0.0, 0.0]), r"already evaluating a call \(from another thread, or from an observer\)"),
        (lambda problem: problem.reset(), "cannot start a new run while it evaluates a call"),
    ],
    ids=["call", "reset"],
)
def test_a_problem_refuses_calls_and_resets_while_it_evaluates(meddle, message):
    problem = tv.Problem(tv.BasicF(tv.Sphere, 2))

    class Meddler(Seen):
        def observe(self, problem, first_evaluation, values, improved):
            meddle(problem)

    problem.attach(Meddler())
    with pytest.raises(RuntimeError, match=message):
        problem([1.0, 1.0])
    assert (problem.evaluations, problem.best_y) == (1, 2.0)


def test_out_and_threads_work_as_for_functions_and_a_cut_batch_fills_what_fits():
    function = tv.BasicF(tv.Rastrigin, 3)
    points = np.random.default_rng(4).uniform(-5, 5, size=(50, 3))
    expected = function(points).tolist()
    problem = tv.Problem(function, budget=80)
    out = np.zeros(50)
    assert problem(points, out=out, threads=2) is out
    assert out.tolist() == expected
    out[:] = 0.0
    with pytest.raises(tv.BudgetExhausted):
        problem(points, out=out)
    assert out.tolist() == expected[:30] + [0.0] * 20
    assert (problem.evaluations, problem.best_y) == (80, min(expected))


def test_budget_evaluates_what_fits_then_stops_the_run():
    problem = tv.Problem(tv.BasicF(tv.Sphere, 2), budget=5)
    seen = Seen()
    problem.attach(seen)
    assert problem(np.ones((3, 2))).tolist() == [2.0, 2.0, 2.0]
    assert (problem.remaining, problem.done) == (2, False)
    with pytest.raises(tv.BudgetExhausted, match="evaluation budget of 5 spent"):
        problem(np.zeros((4, 2)))
    assert (problem.evaluations, problem.best_y, problem.done) == (5, 0.0, True)
    assert seen.batches[-1] == (4, [0.0, 0.0], [True, False])
    with pytest.raises(tv.RunFinished):
        problem([1.0, 1.0])
    assert problem.evaluations == 5


def test_target_reached_ends_the_run_only_when_asked(member):
    x_opt = member.get_xopt()
    far = [0.0] * 5
    stopping = tv.Problem(member, budget=10, stop_at_target=True)
    assert stopping([far, x_opt, far]).tolist() == member([far, x_opt, far])
    assert (stopping.target_hit_evaluation, stopping.precision, stopping.done) == (2, 0.0, True)
    with pytest.raises(tv.TargetReached, match="reached at evaluation 2"):
        stopping(far)
    going_on = tv.Problem(member, budget=10)
    going_on([x_opt, far])
    assert going_on.target_hit and not going_on.done
    assert going_on(far) == member([far])[0]


def test_describes_the_function_it_wraps(member):
    problem = tv.Problem(member)
    assert problem.dimension == 5
    lower, upper = problem.bounds
    np.testing.assert_array_equal(lower, member.bounds[0])
    np.testing.assert_array_equal(upper, member.bounds[1])
    lower[0] = 1e9  # a copy, as a function's bounds are
    assert problem.bounds[0][0] == member.bounds[0][0]
    assert (problem.x_opt.tolist(), problem.f_opt, problem.name) == (member.get_xopt(), member.get_fopt(),
                                                                    member.label)
    suite = tv.SuiteSource.parse("2025_v1").suite(5)
    info = tv.Problem.from_suite(suite, 35, suite_name="2025_v1").info
    assert (info.member, info.function_name, info.suite) == (35, member.label, "2025_v1")
    assert info.attributes == {"suite_label": suite.spec.suite_label, "suite_seed": str(suite.spec.master_seed)}


@pytest.mark.parametrize(
    ("call", "error", "message"),
    [
        (lambda: tv.Problem(tv.BasicF(tv.Sphere, 2), budget=0), ValueError, "budget must be a positive"),
        (lambda: tv.Problem(tv.BasicF(tv.Sphere, 2), target_precision=-1.0), ValueError, "must be non-negative"),
        (lambda: tv.Problem(lambda x: x), TypeError, "wraps a BasicF or a BenchmarkFunction, not function"),
        (lambda: tv.Problem(tv.BasicF(tv.Sphere, 2))(np.zeros((1, 1, 2))), ValueError, "got 3 dimensions"),
        (lambda: tv.Problem(tv.BasicF(tv.Sphere, 2))([1.0, 2.0, 3.0]), ValueError, "must have 2 coordinates"),
        (lambda: tv.Problem(tv.BasicF(tv.Sphere, 2))([[1.0, 2.0], [3.0]]), ValueError, "dimension mismatch"),
        (lambda: tv.Problem(tv.BasicF(tv.Sphere, 2))(np.zeros((2, 2)), out=np.zeros(3)), ValueError,
         r"out must be a writable C-contiguous float64 array of shape \(2,\)"),
    ],
    ids=["zero-budget", "negative-precision", "not-a-function", "3-d-array", "wrong-length", "ragged", "bad-out"],
)
def test_bad_input_is_rejected(call, error, message):
    with pytest.raises(error, match=message):
        call()
