// The native function table `__pyx_capi__`: 28 entries, in this order, each a
// capsule named by the entry's signature string (the contract with importers).
#include "bridge.hpp"

namespace quba_raylib {

#define QB_SHADER "struct __pyx_obj_7quba_ui_4fast_8qbshader_8qbshader_QbShader *"
#define QB_VEC2 "struct __pyx_obj_7quba_ui_4fast_9qbvector2_9qbvector2_QbVector2 *"
#define QB_RECT "struct __pyx_obj_7quba_ui_4fast_6qbrect_6qbrect_QbRect *"
#define QB_RTEX "struct __pyx_obj_7quba_ui_4fast_11qbrendertex_13qb_render_tex_QbRenderTexture *"
#define QB_SKIP "int __pyx_skip_dispatch"

template <class F>
constexpr void (*fn(F *f))() {
    return reinterpret_cast<void (*)()>(f);
}

static const qbrt::CapiEntry kCapi[] = {
    {"begin_qbshader_mode", "PyObject *(" QB_SHADER ")", fn(begin_qbshader_mode)},
    {"get_qbshader_location", "int (" QB_SHADER ", PyObject *, " QB_SKIP ")", fn(get_qbshader_location)},
    {"c_clear_background", "void (PyObject *)", fn(c_clear_background)},
    {"c_draw_texture_rec", "void (PyObject *, PyObject *, PyObject *, PyObject *)", fn(c_draw_texture_rec)},
    {"c_draw_texture_pro", "void (PyObject *, PyObject *, PyObject *, PyObject *, float, PyObject *)",
     fn(c_draw_texture_pro)},
    {"draw_texture_pro", "void (PyObject *, PyObject *, PyObject *, PyObject *, float, PyObject *, " QB_SKIP ")",
     fn(draw_texture_pro)},
    {"draw_texture_rec", "void (PyObject *, PyObject *, PyObject *, PyObject *, " QB_SKIP ")", fn(draw_texture_rec)},
    {"c_draw_texture_vec", "void (PyObject *, PyObject *, PyObject *, int)", fn(c_draw_texture_vec)},
    {"draw_texture_vec", "void (PyObject *, PyObject *, PyObject *, int, " QB_SKIP ")", fn(draw_texture_vec)},
    {"begin_texture_mode", "void (PyObject *, " QB_SKIP ")", fn(begin_texture_mode)},
    {"clear_background", "void (PyObject *, " QB_SKIP ")", fn(clear_background)},
    {"init_raylib_pointers", "void (PyObject *, " QB_SKIP ")", fn(init_raylib_pointers)},
    {"c_draw_texture_qbvec", "void (PyObject *, " QB_VEC2 ", " QB_RECT ", int)", fn(c_draw_texture_qbvec)},
    {"begin_drawing", "void (" QB_SKIP ")", fn(begin_drawing)},
    {"end_blend_mode", "void (" QB_SKIP ")", fn(end_blend_mode)},
    {"end_drawing", "void (" QB_SKIP ")", fn(end_drawing)},
    {"end_shader_mode", "void (" QB_SKIP ")", fn(end_shader_mode)},
    {"end_texture_mode", "void (" QB_SKIP ")", fn(end_texture_mode)},
    {"begin_blend_mode", "void (int, " QB_SKIP ")", fn(begin_blend_mode)},
    {"c_draw_qbtexture_qbvec", "void (" QB_RTEX ", " QB_VEC2 ", " QB_RECT ", int)", fn(c_draw_qbtexture_qbvec)},
    {"set_qbshader_value_vec2_tuple", "void (" QB_SHADER ", int, PyObject *, " QB_SKIP ")",
     fn(set_qbshader_value_vec2_tuple)},
    {"set_qbshader_value_vec4_tuple", "void (" QB_SHADER ", int, PyObject *, " QB_SKIP ")",
     fn(set_qbshader_value_vec4_tuple)},
    {"set_qbshader_value", "void (" QB_SHADER ", int, PyObject *, int, " QB_SKIP ")", fn(set_qbshader_value)},
    {"set_qbshader_value_float", "void (" QB_SHADER ", int, float, " QB_SKIP ")", fn(set_qbshader_value_float)},
    {"set_qbshader_value_int", "void (" QB_SHADER ", int, int, " QB_SKIP ")", fn(set_qbshader_value_int)},
    {"set_qbshader_value_vec4_v",
     "void (" QB_SHADER ", int, std::vector<__pyx_t_7quba_ui_4fast_6raylib_11quba_raylib_Vector4> , " QB_SKIP ")",
     fn(set_qbshader_value_vec4_v)},
    {"set_qbshader_value_float_v", "void (" QB_SHADER ", int, std::vector<float> , " QB_SKIP ")",
     fn(set_qbshader_value_float_v)},
    {"set_qbshader_value_vec2_qbvec", "void (" QB_SHADER ", int, " QB_VEC2 ", " QB_SKIP ")",
     fn(set_qbshader_value_vec2_qbvec)},
};
static_assert(sizeof(kCapi) / sizeof(kCapi[0]) == 28);

int export_capi(PyObject *module) { return qbrt::export_functions(module, kCapi); }

}  // namespace quba_raylib
