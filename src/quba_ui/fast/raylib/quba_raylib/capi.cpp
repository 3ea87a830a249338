// The native function table `__pyx_capi__`: 28 entries, in this order, each a
// capsule named by the entry's signature string. Each row pairs the entry of
// the interface header (qb_capi.hpp: name, type, signature) with the
// operation that makes it; a mismatch does not compile.
#include <cstring>
#include <utility>
#include "drawing.hpp"
#include "frames.hpp"
#include "modes.hpp"
#include "qbshaders.hpp"
#include "shaders.hpp"

namespace quba_raylib {

using qbrt::capi_row;
namespace capi = qb_capi;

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
static_assert(std::size(kCapi) == capi::kEntries);

namespace {

// The texture of the binding's RenderTexture read where it sits in the
// record: what reading its attribute `texture` gives, without the member
// view (qb_capi::Direct).
// The caller need not hold `render_texture`: the record is copied before
// any conversion runs code, and a first look holds it while it runs.
QB_COLD int draw_looked_texture_vec(PyObject *render_texture, PyObject *position, PyObject *color, int flip) {
    qbrt::Ref held = qbrt::Ref::borrow(render_texture);
    const char *rec = binding_record(render_texture, kRenderTextureRecord);
    if (!rec) return 1;
    if (rec == &kNullRecord) {
        // cffi would place the member at a small address and crash on reading it
        if (!std::exchange(S.cffi.look_failed, false)) qb_raylib::raise_null_cdata(render_texture);
        return -1;
    }
    return draw_target_texture<c_draw_texture_vec, PyObject *, set_vector2_tuple, PyObject *, set_color>(
        rec, position, color, flip);
}

int draw_target_texture_vec(PyObject *render_texture, PyObject *position, PyObject *color, int flip) {
    const char *rec = direct_record(render_texture, kRenderTextureRecord);
    if (QB_UNLIKELY(!rec)) {
        if (Py_TYPE(render_texture)->tp_name[0] != '_') return 1;  // no cffi object
        return draw_looked_texture_vec(render_texture, position, color, flip);
    }
    return draw_target_texture<c_draw_texture_vec, PyObject *, set_vector2_tuple, PyObject *, set_color>(
        rec, position, color, flip);
}

// What begin_texture_mode does with the binding's RenderTexture, whose
// record is copied without running code: the same call, the same failure.
int begin_target(PyObject *render_texture) {
    const char *rec = direct_record(render_texture, kRenderTextureRecord);
    if (QB_UNLIKELY(!rec)) return 1;  // null pointers too: the entry raises for them
    // straight from the record's bytes into the call's arguments
    if (QB_LIKELY(raylib_call<&EntryTable::_c_BeginTextureMode>(*reinterpret_cast<const RenderTexture2D *>(rec)) == 0))
        return 0;
    qbrt::add_entry_of<begin_texture_mode>();
    return -1;
}

// What c_draw_qbtexture_qbvec does when its texture's record is read in
// place (its reads run no code before the texture is copied). Its parameters
// are what their types say, as the entry's are; a None texture goes to the
// entry, and a None position or colour fails in the converters as there.
int draw_target_qbvec(QbRenderTextureObject *texture, QbVector2Object *position, QbRectObject *color, int flip) {
    if (QB_UNLIKELY(reinterpret_cast<PyObject *>(texture) == Py_None) ||
        texture->vtab->c_get_texture != S.own_get_texture)
        return 1;
    const char *rec = direct_record(texture->render_texture, kRenderTextureRecord);
    if (QB_UNLIKELY(!rec)) return 1;
    if (QB_LIKELY((draw_target_texture<c_draw_texture_qbvec, QbVector2Object *, set_vector2_qbvector2,
                                       QbRectObject *, set_color_qbrect>(rec, position, color, flip) == 0)))
        return 0;
    qbrt::add_entry_of<c_draw_qbtexture_qbvec>();
    return -1;
}

const qb_capi::Direct kDirect{sizeof(qb_capi::Direct),
                              qbrt::slot<c_draw_texture_vec>(),
                              qbrt::slot<begin_texture_mode>(),
                              qbrt::slot<c_draw_qbtexture_qbvec>(),
                              qbrt::slot<begin_blend_mode>(),
                              qbrt::slot<end_texture_mode>(),
                              qbrt::slot<end_blend_mode>(),
                              &S.rl,
                              &S.cffi,
                              &S.plain_QbVector2,
                              draw_target_texture_vec,
                              begin_target,
                              draw_target_qbvec};
}  // namespace

int export_capi(PyObject *module) {
    if (qbrt::export_functions(module, kCapi) < 0) return -1;
    return qbrt::publish_private(qb_capi::kDirectKey, const_cast<qb_capi::Direct *>(&kDirect));
}

}  // namespace quba_raylib
