/* Recording stand-in for the fourteen raylib functions the bridge calls.
 *
 * The bridge reaches raylib only through addresses handed in at run time, so
 * tests hand it these instead and read back, field by field, every record it
 * passed by value.  Calls arrive under the Python GIL, so the log needs no lock.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define RLREC_API __attribute__((visibility("default")))

/* Records laid out exactly as raylib declares them. */
typedef struct Vector2 { float x, y; } Vector2;
typedef struct Vector4 { float x, y, z, w; } Vector4;
typedef struct Rectangle { float x, y, width, height; } Rectangle;
typedef struct Texture2D {
    unsigned int id;
    int width, height, mipmaps, format;
} Texture2D;
typedef struct RenderTexture2D {
    unsigned int id;
    Texture2D texture;
    Texture2D depth;
} RenderTexture2D;
typedef struct Shader { unsigned int id; int *locs; } Shader;
typedef struct Color { unsigned char r, g, b, a; } Color;

_Static_assert(sizeof(Vector2) == 8, "Vector2 layout");
_Static_assert(sizeof(Vector4) == 16, "Vector4 layout");
_Static_assert(sizeof(Rectangle) == 16, "Rectangle layout");
_Static_assert(offsetof(Rectangle, height) == 12, "Rectangle layout");
_Static_assert(sizeof(Texture2D) == 20, "Texture2D layout");
_Static_assert(offsetof(Texture2D, format) == 16, "Texture2D layout");
_Static_assert(sizeof(RenderTexture2D) == 44, "RenderTexture2D layout");
_Static_assert(offsetof(RenderTexture2D, texture) == 4, "RenderTexture2D layout");
_Static_assert(offsetof(RenderTexture2D, depth) == 24, "RenderTexture2D layout");
_Static_assert(sizeof(Shader) == 16, "Shader layout");
_Static_assert(offsetof(Shader, locs) == 8, "Shader layout");
_Static_assert(sizeof(Color) == 4, "Color layout");
_Static_assert(offsetof(Color, a) == 3, "Color layout");

/* Kinds, in the order of the bridge's entry table; notes come from Python. */
enum {
    RLREC_DRAW_TEXTURE_REC = 1,
    RLREC_DRAW_TEXTURE_PRO,
    RLREC_BEGIN_BLEND_MODE,
    RLREC_END_BLEND_MODE,
    RLREC_BEGIN_TEXTURE_MODE,
    RLREC_END_TEXTURE_MODE,
    RLREC_CLEAR_BACKGROUND,
    RLREC_BEGIN_SHADER_MODE,
    RLREC_END_SHADER_MODE,
    RLREC_SET_SHADER_VALUE,
    RLREC_GET_SHADER_LOCATION,
    RLREC_BEGIN_DRAWING,
    RLREC_END_DRAWING,
    RLREC_SET_SHADER_VALUE_V,
    RLREC_NOTE
};

/* One logged call.  Python mirrors this layout with ctypes and checks its size
 * through rlrec_entry_size(); fields a kind does not use stay zero. */
typedef struct RlrecEntry {
    int kind;
    int mode;           /* BeginBlendMode */
    int loc;            /* SetShaderValue, SetShaderValueV */
    int uniform_type;   /* SetShaderValue, SetShaderValueV */
    int count;          /* SetShaderValueV */
    int answer;         /* what GetShaderLocation returned */
    float rotation;     /* DrawTexturePro */
    Color tint;         /* draws; ClearBackground's colour */
    Texture2D texture;
    RenderTexture2D target;
    Rectangle source;
    Rectangle dest;
    Vector2 position;   /* DrawTextureRec */
    Vector2 origin;     /* DrawTexturePro */
    Shader shader;
    long long a, b;     /* note arguments */
    char *note;         /* note name */
    /* Value bytes, or the location name with its terminator; NULL when the
     * caller passed a null pointer. */
    unsigned char *data;
    size_t data_len;
} RlrecEntry;

typedef struct LocationAnswer { char *name; int answer; } LocationAnswer;

static RlrecEntry *g_log;
static size_t g_len;
static size_t g_cap;

static int g_default_answer = -1;
static LocationAnswer *g_answers;
static size_t g_answers_len;

/* A recorder that silently drops a call would hide exactly the faults it is
 * there to show, so running out of memory ends the process. */
static void *xrealloc(void *p, size_t n) {
    void *q = realloc(p, n ? n : 1);
    if (!q)
        abort();
    return q;
}

static char *xstrdup(const char *s) {
    size_t n = strlen(s) + 1;
    char *d = xrealloc(NULL, n);
    memcpy(d, s, n);
    return d;
}

static RlrecEntry *append(int kind) {
    if (g_len == g_cap) {
        size_t cap = g_cap ? g_cap * 2 : 64;
        g_log = xrealloc(g_log, cap * sizeof *g_log);
        g_cap = cap;
    }
    RlrecEntry *e = &g_log[g_len++];
    memset(e, 0, sizeof *e);
    e->kind = kind;
    return e;
}

static void copy_bytes(RlrecEntry *e, const void *src, size_t n) {
    if (!src)
        return;
    /* Non-null even for zero bytes: an empty value is not a null pointer. */
    e->data = xrealloc(NULL, n);
    if (n)
        memcpy(e->data, src, n);
    e->data_len = n;
}

static size_t uniform_size(int uniform_type) {
    switch (uniform_type) {
    case 0: return 4;   /* float */
    case 1: return 8;   /* vec2 */
    case 2: return 12;  /* vec3 */
    case 3: return 16;  /* vec4 */
    case 4: return 4;   /* int */
    case 5: return 8;   /* ivec2 */
    case 6: return 12;  /* ivec3 */
    case 7: return 16;  /* ivec4 */
    default: return 16;
    }
}

/* ---- the raylib entry points ------------------------------------------------ */

RLREC_API void DrawTextureRec(Texture2D texture, Rectangle source, Vector2 position, Color tint) {
    RlrecEntry *e = append(RLREC_DRAW_TEXTURE_REC);
    e->texture = texture;
    e->source = source;
    e->position = position;
    e->tint = tint;
}

RLREC_API void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                              float rotation, Color tint) {
    RlrecEntry *e = append(RLREC_DRAW_TEXTURE_PRO);
    e->texture = texture;
    e->source = source;
    e->dest = dest;
    e->origin = origin;
    e->rotation = rotation;
    e->tint = tint;
}

RLREC_API void BeginBlendMode(int mode) { append(RLREC_BEGIN_BLEND_MODE)->mode = mode; }

RLREC_API void EndBlendMode(void) { append(RLREC_END_BLEND_MODE); }

RLREC_API void BeginTextureMode(RenderTexture2D target) {
    append(RLREC_BEGIN_TEXTURE_MODE)->target = target;
}

RLREC_API void EndTextureMode(void) { append(RLREC_END_TEXTURE_MODE); }

RLREC_API void ClearBackground(Color color) { append(RLREC_CLEAR_BACKGROUND)->tint = color; }

RLREC_API void BeginShaderMode(Shader shader) { append(RLREC_BEGIN_SHADER_MODE)->shader = shader; }

RLREC_API void EndShaderMode(void) { append(RLREC_END_SHADER_MODE); }

RLREC_API void SetShaderValue(Shader shader, int loc, const void *value, int uniform_type) {
    RlrecEntry *e = append(RLREC_SET_SHADER_VALUE);
    e->shader = shader;
    e->loc = loc;
    e->uniform_type = uniform_type;
    copy_bytes(e, value, uniform_size(uniform_type));
}

RLREC_API int GetShaderLocation(Shader shader, const char *name) {
    int answer = g_default_answer;
    if (name) {
        for (size_t i = 0; i < g_answers_len; i++) {
            if (strcmp(g_answers[i].name, name) == 0) {
                answer = g_answers[i].answer;
                break;
            }
        }
    }
    RlrecEntry *e = append(RLREC_GET_SHADER_LOCATION);
    e->shader = shader;
    e->answer = answer;
    if (name)
        copy_bytes(e, name, strlen(name) + 1);
    return answer;
}

RLREC_API void BeginDrawing(void) { append(RLREC_BEGIN_DRAWING); }

RLREC_API void EndDrawing(void) { append(RLREC_END_DRAWING); }

RLREC_API void SetShaderValueV(Shader shader, int loc, const void *values, int uniform_type, int count) {
    RlrecEntry *e = append(RLREC_SET_SHADER_VALUE_V);
    e->shader = shader;
    e->loc = loc;
    e->uniform_type = uniform_type;
    e->count = count;
    copy_bytes(e, values, count > 0 ? uniform_size(uniform_type) * (size_t)count : 0);
}

/* ---- control, for the Python side --------------------------------------------- */

RLREC_API void rlrec_note(const char *name, long long a, long long b) {
    RlrecEntry *e = append(RLREC_NOTE);
    e->note = xstrdup(name ? name : "");
    e->a = a;
    e->b = b;
}

RLREC_API size_t rlrec_count(void) { return g_len; }

RLREC_API size_t rlrec_entry_size(void) { return sizeof(RlrecEntry); }

/* Copies entry i into *out; its note and data pointers stay owned by the log
 * and are valid until the next reset.  Returns 0, or -1 when i is out of range. */
RLREC_API int rlrec_entry(size_t i, RlrecEntry *out) {
    if (i >= g_len || !out)
        return -1;
    *out = g_log[i];
    return 0;
}

RLREC_API void rlrec_clear_log(void) {
    for (size_t i = 0; i < g_len; i++) {
        free(g_log[i].note);
        free(g_log[i].data);
    }
    free(g_log);
    g_log = NULL;
    g_len = g_cap = 0;
}

RLREC_API void rlrec_set_location_answer(int answer) { g_default_answer = answer; }

RLREC_API void rlrec_set_location_for(const char *name, int answer) {
    if (!name)
        return;
    for (size_t i = 0; i < g_answers_len; i++) {
        if (strcmp(g_answers[i].name, name) == 0) {
            g_answers[i].answer = answer;
            return;
        }
    }
    g_answers = xrealloc(g_answers, (g_answers_len + 1) * sizeof *g_answers);
    g_answers[g_answers_len].name = xstrdup(name);
    g_answers[g_answers_len].answer = answer;
    g_answers_len++;
}

RLREC_API void rlrec_clear_location_answers(void) {
    for (size_t i = 0; i < g_answers_len; i++)
        free(g_answers[i].name);
    free(g_answers);
    g_answers = NULL;
    g_answers_len = 0;
    g_default_answer = -1;
}

RLREC_API void rlrec_reset(void) {
    rlrec_clear_log();
    rlrec_clear_location_answers();
}

__attribute__((destructor)) static void rlrec_fini(void) { rlrec_reset(); }
