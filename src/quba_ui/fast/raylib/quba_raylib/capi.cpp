// The native function table `__pyx_capi__`: 28 entries, in this order, each a
// capsule named by the entry's signature string (the contract with importers),
// both generated from the operation's declaration.
#include "drawing.hpp"
#include "frames.hpp"
#include "modes.hpp"
#include "qbshaders.hpp"
#include "shaders.hpp"

namespace quba_raylib {

using qbrt::capi_row;

const qbrt::CapiEntry kCapi[] = {
    capi_row<begin_qbshader_mode>(),
    capi_row<get_qbshader_location>(),
    capi_row<c_clear_background>(),
    capi_row<c_draw_texture_rec>(),
    capi_row<c_draw_texture_pro>(),
    capi_row<draw_texture_pro>(),
    capi_row<draw_texture_rec>(),
    capi_row<c_draw_texture_vec>(),
    capi_row<draw_texture_vec>(),
    capi_row<begin_texture_mode>(),
    capi_row<clear_background>(),
    capi_row<init_raylib_pointers>(),
    capi_row<c_draw_texture_qbvec>(),
    capi_row<begin_drawing>(),
    capi_row<end_blend_mode>(),
    capi_row<end_drawing>(),
    capi_row<end_shader_mode>(),
    capi_row<end_texture_mode>(),
    capi_row<begin_blend_mode>(),
    capi_row<c_draw_qbtexture_qbvec>(),
    capi_row<set_qbshader_value_vec2_tuple>(),
    capi_row<set_qbshader_value_vec4_tuple>(),
    capi_row<set_qbshader_value>(),
    capi_row<set_qbshader_value_float>(),
    capi_row<set_qbshader_value_int>(),
    capi_row<set_qbshader_value_vec4_v>(),
    capi_row<set_qbshader_value_float_v>(),
    capi_row<set_qbshader_value_vec2_qbvec>(),
};
static_assert(std::size(kCapi) == 28);

int export_capi(PyObject *module) { return qbrt::export_functions(module, kCapi); }

}  // namespace quba_raylib
