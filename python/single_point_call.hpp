#pragma once

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "bindings.hpp"
#include "evaluation.hpp"

// An evaluator call with one point costs little more than the evaluation when the bound type's call slots read the
// common forms themselves: the point as a float64 array or a list or tuple of floats, `threads` as an int and `out`
// as None. Functions and tracked problems take over every call whose keywords are read here, running the code of
// their bound `__call__` for the other forms; every other call goes through the bound `__call__` itself. Either way
// errors and messages stay those of the generic path.
// Instances carry a vectorcall entry, so that a call with keywords builds neither an argument tuple nor a dict.
namespace Tolvarine::python {

namespace single_point_detail {

/// The keyword arguments of a plain call: nothing but `threads` (a non-negative int) and `out`.
struct Keywords {
    int threads = 1;
    PyObject* out = Py_None;  // borrowed
};

/// The positional arguments of a call, borrowed.
struct Arguments {
    PyObject* const* items;
    Py_ssize_t size;

    PyObject* operator[](Py_ssize_t index) const { return items[index]; }
};

/// False for a keyword the fast path does not read itself, or a `threads` it would have to complain about.
inline bool read_keyword(PyObject* key, PyObject* value, Keywords& keywords) {
    // Keyword names written in a call are interned: most keys are these very objects.
    static PyObject* const threads_name = PyUnicode_InternFromString("threads");
    static PyObject* const out_name = PyUnicode_InternFromString("out");
    const auto is = [](PyObject* key, PyObject* name, const char* text) {
        return key == name || PyUnicode_CompareWithASCIIString(key, text) == 0;
    };
    if (is(key, threads_name, "threads")) {
        if (!PyLong_CheckExact(value)) return false;
        int overflow = 0;
        const long threads = PyLong_AsLongAndOverflow(value, &overflow);
        if (overflow != 0 || threads < 0 || threads > 1 << 20) return false;
        keywords.threads = static_cast<int>(threads);
        return true;
    }
    if (is(key, out_name, "out")) {
        keywords.out = value;
        return true;
    }
    return false;
}

/// read_keyword for every entry of a call's keyword dict (null for none).
inline bool read_keywords(PyObject* kwargs, Keywords& keywords) {
    if (kwargs == nullptr) return true;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
        if (!read_keyword(key, value, keywords)) return false;
    }
    return true;
}

/// read_keyword for the keyword names of a vectorcall (null for none) and their values.
inline bool read_keyword_names(PyObject* names, PyObject* const* values, Keywords& keywords) {
    if (names == nullptr) return true;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(names); ++i) {
        if (!read_keyword(PyTuple_GET_ITEM(names, i), values[i], keywords)) return false;
    }
    return true;
}

/// `call(self, args, kwargs)` with the tuple and dict made from a vectorcall's arguments.
inline PyObject* call_with_tuple(ternaryfunc call, PyObject* self, PyObject* const* args, Py_ssize_t count,
                                 PyObject* names) {
    PyObject* tuple = PyTuple_New(count);
    if (tuple == nullptr) return nullptr;
    for (Py_ssize_t i = 0; i < count; ++i) {
        Py_INCREF(args[i]);
        PyTuple_SET_ITEM(tuple, i, args[i]);
    }
    PyObject* kwargs = nullptr;
    if (names != nullptr && PyTuple_GET_SIZE(names) > 0) {
        kwargs = PyDict_New();
        for (Py_ssize_t i = 0; kwargs != nullptr && i < PyTuple_GET_SIZE(names); ++i) {
            if (PyDict_SetItem(kwargs, PyTuple_GET_ITEM(names, i), args[count + i]) != 0) Py_CLEAR(kwargs);
        }
        if (kwargs == nullptr) {
            Py_DECREF(tuple);
            return nullptr;
        }
    }
    PyObject* result = call(self, tuple, kwargs);
    Py_DECREF(tuple);
    Py_XDECREF(kwargs);
    return result;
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
    if (array->nd != 1 || !native_double || !contiguous ||
        static_cast<std::size_t>(array->dimensions[0]) != dimension) {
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
    // The single-point evaluation a C++ caller makes, not a block of one.
    return py::float_(function.evaluate(data));
}

/// The call `function(points, out=..., threads=...)`: one point through value_at, anything else as the bound
/// `__call__` evaluates it, without its argument dispatch (a keyword there costs as much as a small batch).
template <class Function>
py::object value_at_only_argument(const Function& function, Arguments args, const Keywords& keywords) {
    if (args.size != 1) return {};
    if (py::object value = value_at(function, args[0], keywords)) return value;
    return PointsArgument(args[0], py::reinterpret_borrow<py::object>(keywords.out), keywords.threads)
        .evaluate(function);
}

template <class Class, auto Evaluate>
struct CallSlot {
    static inline PyTypeObject* type = nullptr;
    static inline ternaryfunc generic = nullptr;
    static inline allocfunc allocate_generic = nullptr;

    /// The Python subclasses given the type's slots (see adopt), kept alive so that no other type takes the address
    /// of one.
    static inline std::vector<PyTypeObject*> adopted;

    /// The object `self` holds, or null where it holds none yet.
    static Class* held(PyObject* self) {
        // Instances of the type itself and of its adopted subclasses hold the object itself and are read directly:
        // the type lookup of a caster costs as much as a small evaluation.
        auto* instance = reinterpret_cast<py::detail::instance*>(self);
        PyTypeObject* self_type = Py_TYPE(self);
        if (instance->simple_layout &&
            (self_type == type || std::find(adopted.begin(), adopted.end(), self_type) != adopted.end())) {
            return static_cast<Class*>(instance->simple_value_holder[0]);
        }
        py::detail::make_caster<Class> caster;
        if (!caster.load(self, false)) return nullptr;
        return static_cast<Class*>(static_cast<void*>(caster));
    }

    /// Evaluate's result, or null: with an error set when it failed, without one where it left the call.
    static PyObject* evaluate(PyObject* self, Arguments args, const Keywords& keywords) {
        try {
            Class* object = held(self);
            if (object == nullptr) return nullptr;
            return Evaluate(*object, args, keywords).release().ptr();
        } catch (py::error_already_set& error) {
            error.restore();
        } catch (...) {
            py::detail::try_translate_exceptions();
        }
        return nullptr;
    }

    static PyObject* call(PyObject* self, PyObject* args, PyObject* kwargs) {
        Keywords keywords;
        if (read_keywords(kwargs, keywords)) {
            PyObject* result = evaluate(self, {PySequence_Fast_ITEMS(args), PyTuple_GET_SIZE(args)}, keywords);
            if (result != nullptr || PyErr_Occurred() != nullptr) return result;
        }
        return generic(self, args, kwargs);
    }

    static PyObject* vectorcall(PyObject* self, PyObject* const* args, std::size_t flags, PyObject* names) {
        const Py_ssize_t count = PyVectorcall_NARGS(flags);
        // A `__call__` assigned to the class later replaced the call slot: it is what the call must run.
        const ternaryfunc slot = Py_TYPE(self)->tp_call;
        if (slot != &call) return call_with_tuple(slot, self, args, count, names);
        Keywords keywords;
        if (read_keyword_names(names, args + count, keywords)) {
            PyObject* result = evaluate(self, {args, count}, keywords);
            if (result != nullptr || PyErr_Occurred() != nullptr) return result;
        }
        return call_with_tuple(generic, self, args, count, names);
    }

    /// True for the type and its Python subclasses: their instances are laid out as the type's, entry included. A
    /// class bound from a C++ subclass inherits the slots but not the layout.
    static bool carries_entry(PyTypeObject* candidate) {
        if (candidate == type) return true;
        const py::detail::type_info* info = py::detail::get_type_info(candidate);
        return info != nullptr && info->type == type && candidate->tp_basicsize >= type->tp_basicsize;
    }

    /// Allocates an instance and sets its vectorcall entry where its type carries one.
    static PyObject* allocate(PyTypeObject* allocated_type, Py_ssize_t items) {
        PyObject* self = allocate_generic(allocated_type, items);
        if (self != nullptr && carries_entry(allocated_type)) {
            std::memcpy(reinterpret_cast<char*>(self) + type->tp_vectorcall_offset, &entry, sizeof entry);
        }
        return self;
    }

    /// Python gives a subclass a call slot that looks `__call__` up and calls it, the generic dispatch; a subclass
    /// that keeps the type's `__call__` (tolvarine.Problem, say) gets the type's slots back.
    static void adopt(PyTypeObject* subclass) {
        const py::object own = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(subclass));
        const py::object base = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(type));
        if (!carries_entry(subclass) || !own.attr("__call__").is(base.attr("__call__"))) return;
        subclass->tp_call = &call;
        subclass->tp_alloc = &allocate;
        subclass->tp_vectorcall_offset = type->tp_vectorcall_offset;
        subclass->tp_flags |= Py_TPFLAGS_HAVE_VECTORCALL;
        PyType_Modified(subclass);
        Py_INCREF(subclass);
        adopted.push_back(subclass);
    }

    static constexpr vectorcallfunc entry = &vectorcall;
};

}  // namespace single_point_detail

/// Gives the bound class `cls`, whose `__call__` is already defined, call slots that run
/// `Evaluate(Class& self, Arguments args, const Keywords& keywords)` first: it returns the result, or an empty
/// object to leave the call to the bound `__call__`. Call before any instance of the class exists.
template <auto Evaluate, class Class, class... Options>
void add_single_point_call(py::class_<Class, Options...>& cls) {
    using Slot = single_point_detail::CallSlot<Class, Evaluate>;
    auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    Slot::type = type;
    Slot::generic = type->tp_call;
    type->tp_call = &Slot::call;
    // The entry goes after everything the type's instances hold so far.
    type->tp_vectorcall_offset = type->tp_basicsize;
    type->tp_basicsize += static_cast<Py_ssize_t>(sizeof(vectorcallfunc));
    Slot::allocate_generic = type->tp_alloc;
    type->tp_alloc = &Slot::allocate;
    type->tp_flags |= Py_TPFLAGS_HAVE_VECTORCALL;
    PyType_Modified(type);
    const py::cpp_function init_subclass(
        [](py::handle subclass, py::kwargs keywords) {
            const py::object super = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PySuper_Type));
            super(py::handle(reinterpret_cast<PyObject*>(Slot::type)), subclass).attr("__init_subclass__")(**keywords);
            Slot::adopt(reinterpret_cast<PyTypeObject*>(subclass.ptr()));
        },
        py::name("__init_subclass__"), py::arg("cls"),
        "Gives a subclass that keeps __call__ the fast calls of its base.");
    cls.attr("__init_subclass__") = py::reinterpret_steal<py::object>(PyClassMethod_New(init_subclass.ptr()));
}

}  // namespace Tolvarine::python
