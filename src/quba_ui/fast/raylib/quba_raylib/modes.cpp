// Blend and texture modes and the background clear: one conversion at most,
// then one raylib call. The bridge pairs nothing; raylib gets the calls as
// they come.
#include "bridge.hpp"

namespace quba_raylib {

// Each operation has an _impl that checks its slot in S.rl, converts its argument if needed, calls
// raylib and returns 0, or -1 after adding a traceback entry. Two thin layers share these bodies:
// void functions for native callers and QB_PYFUNC wrappers that parse Python arguments and return
// None or null. A failure reached from Python therefore passes QB_TB in the _impl and again in the
// wrapper.
int begin_blend_mode_impl(int mode) {
    if (QB_UNLIKELY(!QB_NEED(BeginBlendMode))) {
        QB_TB("begin_blend_mode");
        return -1;
    }
    S.rl._c_BeginBlendMode(mode);
    return 0;
}

int end_blend_mode_impl() {
    if (QB_UNLIKELY(!QB_NEED(EndBlendMode))) {
        QB_TB("end_blend_mode");
        return -1;
    }
    S.rl._c_EndBlendMode();
    return 0;
}

int begin_texture_mode_impl(PyObject *target) {
    RenderTexture2D rt;
    // The slot is tested before the target is converted, so a missing address is reported without
    // touching the object. rt starts uninitialised and is read only once the conversion has
    // returned 0.
    if (QB_LIKELY(QB_NEED(BeginTextureMode)) && QB_LIKELY(get_c_render_texture_impl(&rt, target) == 0)) {
        S.rl._c_BeginTextureMode(rt);
        return 0;
    }
    QB_TB("begin_texture_mode");
    return -1;
}

int end_texture_mode_impl() {
    if (QB_UNLIKELY(!QB_NEED(EndTextureMode))) {
        QB_TB("end_texture_mode");
        return -1;
    }
    S.rl._c_EndTextureMode();
    return 0;
}

int c_clear_background_impl(PyObject *color) {
    Color tint;
    // Same order as for the texture mode: slot first, then the colour, and tint is used only after
    // a successful conversion.
    if (QB_LIKELY(QB_NEED(ClearBackground)) && QB_LIKELY(set_color_impl(&tint, color) == 0)) {
        S.rl._c_ClearBackground(tint);
        return 0;
    }
    QB_TB("c_clear_background");
    return -1;
}

// Adds only its own traceback entry, on top of the one c_clear_background_impl has already
// recorded.
int clear_background_impl(PyObject *color) {
    if (QB_LIKELY(c_clear_background_impl(color) == 0)) return 0;
    QB_TB("clear_background");
    return -1;
}

// ---- native entries ----

void begin_blend_mode(int mode, int) { begin_blend_mode_impl(mode); }
// The status is dropped in these void forms, so a native caller has to look for a pending
// exception to notice a failure.
void end_blend_mode(int) { end_blend_mode_impl(); }
void begin_texture_mode(PyObject *target, int) { begin_texture_mode_impl(target); }
void end_texture_mode(int) { end_texture_mode_impl(); }
void clear_background(PyObject *color, int) { clear_background_impl(color); }
void c_clear_background(PyObject *color) { c_clear_background_impl(color); }

// ---- Python-visible functions ----
// A raylib call cannot be told to fail, so an exception pending after it is
// reported as the call's failure.

QB_PYFUNC(begin_blend_mode) {
    const qbrt::Params &params = sig::begin_blend_mode;
    PyObject *a[1] = {};
    // Declared without an initialiser and assigned after parsing, because C++ does not let the
    // goto above jump over an initialised variable.
    int32_t mode;
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    mode = qbrt::as_i32(a[0]);
    // A failed conversion must leave here, before a meaningless mode reaches raylib.
    if (qbrt::int_failed(mode)) goto error;
    if (begin_blend_mode_impl(mode) < 0 || PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("begin_blend_mode");
    return nullptr;
}

QB_PYFUNC(end_blend_mode) {
    (void)args;
    if (!qbrt::parse_no_args("end_blend_mode", nargs, kwnames)) goto error;
    if (end_blend_mode_impl() < 0 || PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("end_blend_mode");
    return nullptr;
}

QB_PYFUNC(begin_texture_mode) {
    const qbrt::Params &params = sig::begin_texture_mode;
    PyObject *a[1] = {};
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    // The wrapper makes no type check of its own on the target; get_c_render_texture_impl decides
    // whether the object will do.
    if (begin_texture_mode_impl(a[0]) < 0 || PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("begin_texture_mode");
    return nullptr;
}

QB_PYFUNC(end_texture_mode) {
    (void)args;
    if (!qbrt::parse_no_args("end_texture_mode", nargs, kwnames)) goto error;
    if (end_texture_mode_impl() < 0 || PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("end_texture_mode");
    return nullptr;
}

QB_PYFUNC(clear_background) {
    const qbrt::Params &params = sig::clear_background;
    PyObject *a[1] = {};
    if (!qbrt::parse_args(params, args, nargs, kwnames, a)) goto error;
    // This tuple check is made on the Python path only; the native clear_background passes its
    // argument to set_color_impl as it came.
    if (!qbrt::arg_type_ok(a[0], &PyTuple_Type, true, "color", true)) goto error;
    if (clear_background_impl(a[0]) < 0 || PyErr_Occurred()) goto error;
    Py_RETURN_NONE;
error:
    QB_TB("clear_background");
    return nullptr;
}

}  // namespace quba_raylib
