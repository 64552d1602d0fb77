#pragma once

#include <pybind11/numpy.h>

#include <cstddef>
#include <vector>

#include "bindings.hpp"
#include "evaluation.hpp"

// An evaluator call with one point costs little more than the evaluation when the bound type's call slot reads the
// common forms itself: the point as a float64 array or a list or tuple of floats, `threads` as an int and `out` as
// None (or any `out` where the evaluator takes over the whole call). Every other form, and every form that would
// fail, goes through the bound `__call__` unchanged, so errors and messages stay those of the generic path.
namespace Tolvarine::python {

namespace single_point_detail {

/// The keyword arguments of a plain call: nothing but `threads` (a non-negative int) and `out`.
struct Keywords {
    int threads = 1;
    PyObject* out = Py_None;  // borrowed
};

/// False for any keyword the fast path does not read itself, or a `threads` it would have to complain about.
inline bool read_keywords(PyObject* kwargs, Keywords& keywords) {
    if (kwargs == nullptr) return true;
    // Keyword names written in a call are interned: most keys are these very objects.
    static PyObject* const threads_name = PyUnicode_InternFromString("threads");
    static PyObject* const out_name = PyUnicode_InternFromString("out");
    const auto is = [](PyObject* key, PyObject* name, const char* text) {
        return key == name || PyUnicode_CompareWithASCIIString(key, text) == 0;
    };
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
        if (is(key, threads_name, "threads")) {
            if (!PyLong_CheckExact(value)) return false;
            int overflow = 0;
            const long threads = PyLong_AsLongAndOverflow(value, &overflow);
            if (overflow != 0 || threads < 0 || threads > 1 << 20) return false;
            keywords.threads = static_cast<int>(threads);
        } else if (is(key, out_name, "out")) {
            keywords.out = value;
        } else {
            return false;
        }
    }
    return true;
}

/// The coordinates of `point` when it is one point of `dimension` coordinates that needs no conversion: a 1-D
/// C-contiguous float64 array in native byte order, or a list or tuple of floats (copied into `buffer`).
inline const double* point_data(PyObject* point, std::size_t dimension, std::vector<double>& buffer) {
    if (PyList_CheckExact(point) || PyTuple_CheckExact(point)) {
        if (static_cast<std::size_t>(PySequence_Fast_GET_SIZE(point)) != dimension) return nullptr;
        PyObject** items = PySequence_Fast_ITEMS(point);
        buffer.resize(dimension);
        for (std::size_t i = 0; i < dimension; ++i) {
            if (!PyFloat_CheckExact(items[i])) return nullptr;
            buffer[i] = PyFloat_AS_DOUBLE(items[i]);
        }
        return buffer.data();
    }
    const auto& numpy = py::detail::npy_api::get();
    if (!numpy.PyArray_Check_(point)) return nullptr;
    const auto* array = py::detail::array_proxy(point);
    const auto* descriptor = py::detail::array_descriptor_proxy(array->descr);
    const bool native_double = descriptor->type_num == py::detail::npy_api::NPY_DOUBLE_ && descriptor->byteorder != '>';
    const bool contiguous = (array->flags & py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_) != 0;
    if (array->nd != 1 || !native_double || !contiguous || static_cast<std::size_t>(array->dimensions[0]) != dimension) {
        return nullptr;
    }
    return reinterpret_cast<const double*>(array->data);
}

/// The value of `function` (a BasicF or a BenchmarkFunction) at `point`, or an empty object where the point is
/// not in a form read here.
template <class Function>
py::object value_at(const Function& function, PyObject* point, const Keywords& keywords) {
    if (keywords.out != Py_None) return {};
    thread_local std::vector<double> buffer;
    const double* data = point_data(point, static_cast<std::size_t>(dimension_of(function)), buffer);
    if (data == nullptr) return {};
    double value = 0.0;
    function.evaluate_block(data, 1, &value);
    return py::float_(value);
}

/// value_at for a call whose only positional argument is the point.
template <class Function>
py::object value_at_only_argument(const Function& function, PyObject* args, const Keywords& keywords) {
    if (PyTuple_GET_SIZE(args) != 1) return {};
    return value_at(function, PyTuple_GET_ITEM(args, 0), keywords);
}

template <class Class, auto Evaluate>
struct CallSlot {
    static inline ternaryfunc generic = nullptr;

    static PyObject* call(PyObject* self, PyObject* args, PyObject* kwargs) {
        Keywords keywords;
        if (read_keywords(kwargs, keywords)) {
            try {
                py::detail::make_caster<Class> caster;
                if (caster.load(self, false)) {
                    py::object result = Evaluate(py::detail::cast_op<Class&>(caster), args, keywords);
                    if (result) return result.release().ptr();
                }
            } catch (py::error_already_set& error) {
                error.restore();
                return nullptr;
            } catch (...) {
                py::detail::try_translate_exceptions();
                return nullptr;
            }
        }
        return generic(self, args, kwargs);
    }
};

}  // namespace single_point_detail

/// Gives the bound class `cls`, whose `__call__` is already defined, a call slot that runs
/// `Evaluate(Class& self, PyObject* args, const Keywords& keywords)` first: it returns the result, or an empty
/// object to leave the call to the bound `__call__`.
template <auto Evaluate, class Class, class... Options>
void add_single_point_call(py::class_<Class, Options...>& cls) {
    using Slot = single_point_detail::CallSlot<Class, Evaluate>;
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    Slot::generic = type->tp_call;
    type->tp_call = &Slot::call;
}

}  // namespace Tolvarine::python
