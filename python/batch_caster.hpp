#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <vector>

namespace pybind11::detail {

// Batches and matrices arrive as list[list[float]]. A two-dimensional float64 buffer (a NumPy array, a memoryview)
// is read directly instead of element by element through the sequence protocol, which is several times slower;
// the values are the same, and anything else takes the sequence path unchanged.
template <>
struct type_caster<std::vector<std::vector<double>>>
    : list_caster<std::vector<std::vector<double>>, std::vector<double>> {
    bool load(handle src, bool convert) {
        if (load_float64_matrix(src)) return true;
        return list_caster::load(src, convert);
    }

private:
    bool load_float64_matrix(handle src) {
        if (!PyObject_CheckBuffer(src.ptr())) return false;
        Py_buffer view;
        if (PyObject_GetBuffer(src.ptr(), &view, PyBUF_RECORDS_RO) != 0) {
            PyErr_Clear();
            return false;
        }
        const bool readable = view.ndim == 2 && view.itemsize == sizeof(double) && view.format != nullptr &&
                              std::strcmp(view.format, "d") == 0;
        if (readable) {
            const auto* base = static_cast<const char*>(view.buf);
            value.assign(static_cast<std::size_t>(view.shape[0]), std::vector<double>(view.shape[1]));
            for (Py_ssize_t row = 0; row < view.shape[0]; ++row) {
                for (Py_ssize_t column = 0; column < view.shape[1]; ++column) {
                    std::memcpy(&value[row][column], base + row * view.strides[0] + column * view.strides[1],
                                sizeof(double));
                }
            }
        }
        PyBuffer_Release(&view);
        return readable;
    }
};

}  // namespace pybind11::detail
