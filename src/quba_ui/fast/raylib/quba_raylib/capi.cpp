// The native function table `__pyx_capi__`: 28 entries, in this order, each a
// capsule named by the entry's signature string. Each row pairs the entry of
// the interface header (qb_capi.hpp: name, type, signature) with the
// operation that makes it; a mismatch does not compile.
#include "drawing.hpp"
#include "frames.hpp"
#include "modes.hpp"
#include "qbshaders.hpp"
#include "shaders.hpp"

namespace quba_raylib {

using qbrt::capi_row;
namespace capi = qb_capi;

// A row can be handed out before raylib's addresses are known: init_raylib_pointers is itself a
// row, and raylib_call looks at its slot on each call, refusing an empty one with RuntimeError.
const qbrt::CapiEntry kCapi[] = {
    capi_row<capi::begin_qbshader_mode, begin_qbshader_mode>(),
    capi_row<capi::get_qbshader_location, get_qbshader_location>(),
    capi_row<capi::c_clear_background, c_clear_background>(),
    capi_row<capi::c_draw_texture_rec, c_draw_texture_rec>(),
    capi_row<capi::c_draw_texture_pro, c_draw_texture_pro>(),
    capi_row<capi::draw_texture_pro, draw_texture_pro>(),
    capi_row<capi::draw_texture_rec, draw_texture_rec>(),
    capi_row<capi::c_draw_texture_vec, c_draw_texture_vec>(),
    capi_row<capi::draw_texture_vec, draw_texture_vec>(),
    capi_row<capi::begin_texture_mode, begin_texture_mode>(),
    capi_row<capi::clear_background, clear_background>(),
    capi_row<capi::init_raylib_pointers, init_raylib_pointers>(),
    capi_row<capi::c_draw_texture_qbvec, c_draw_texture_qbvec>(),
    capi_row<capi::begin_drawing, begin_drawing>(),
    capi_row<capi::end_blend_mode, end_blend_mode>(),
    capi_row<capi::end_drawing, end_drawing>(),
    capi_row<capi::end_shader_mode, end_shader_mode>(),
    capi_row<capi::end_texture_mode, end_texture_mode>(),
    capi_row<capi::begin_blend_mode, begin_blend_mode>(),
    capi_row<capi::c_draw_qbtexture_qbvec, c_draw_qbtexture_qbvec>(),
    capi_row<capi::set_qbshader_value_vec2_tuple, set_qbshader_value_vec2_tuple>(),
    capi_row<capi::set_qbshader_value_vec4_tuple, set_qbshader_value_vec4_tuple>(),
    capi_row<capi::set_qbshader_value, set_qbshader_value>(),
    capi_row<capi::set_qbshader_value_float, set_qbshader_value_float>(),
    capi_row<capi::set_qbshader_value_int, set_qbshader_value_int>(),
    capi_row<capi::set_qbshader_value_vec4_v, set_qbshader_value_vec4_v>(),
    capi_row<capi::set_qbshader_value_float_v, set_qbshader_value_float_v>(),
    capi_row<capi::set_qbshader_value_vec2_qbvec, set_qbshader_value_vec2_qbvec>(),
};
// The rows are checked one by one against the interface header, which can't notice a row left out;
// this count does. It doesn't catch two rows swapped, or one repeated in place of another.
static_assert(std::size(kCapi) == capi::kEntries);

namespace {

// Filled by position, so the order must follow the members of qb_capi::Reads. The last three are
// addresses of live state, not copies: entry slots filled later, record kinds verified at a later
// cffi object and the plain_QbVector2 of a later start all show through them. That pointer can be
// null, so it has to be read anew at each use.
const qb_capi::Reads kReads{sizeof(qb_capi::Reads),
                            qbrt::slot<c_draw_texture_vec>(),
                            qbrt::slot<begin_texture_mode>(),
                            qbrt::slot<c_draw_qbtexture_qbvec>(),
                            qbrt::slot<begin_blend_mode>(),
                            qbrt::slot<end_texture_mode>(),
                            qbrt::slot<end_blend_mode>(),
                            &S.rl,
                            &S.cffi,
                            &I.plain_QbVector2};
}  // namespace

int export_capi(PyObject *module) {
    // A failure here returns before kReads is published, so the private record never appears
    // without the function table.
    if (qbrt::export_functions(module, kCapi) < 0) return -1;
    // The cast only suits the parameter's type: kReads is a const object and must not be written
    // through this pointer. Its static storage keeps the address valid after the return.
    return qbrt::publish_private(qb_capi::kReadsKey, const_cast<qb_capi::Reads *>(&kReads));
}

}  // namespace quba_raylib
