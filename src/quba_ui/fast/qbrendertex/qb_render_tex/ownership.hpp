// Who owns a render target that several objects name (copy.copy,
// copy.deepcopy, a pickle round trip, from_rl_render_texture of a held
// target), and the only writer of the fields `render_texture` and `loaded`.
//
// The rules, in a minute:
//  1. Every write of `render_texture` or `loaded` goes through this header
//     (tools/check_rules.py holds the rest of the module to that).
//  2. Objects naming one target share one record. An object joins the record
//     of the very binding object it names, else the record listed for the
//     binding object's int `id`, else (loaded) a new one. Joined, it is a
//     holder until its binding object changes or it dies.
//  3. Only a Live record is usable or unloadable. An unload takes its target
//     (the record and the binding object) and marks it Unloading before any
//     code can run, acts on exactly that, and ends Unloaded (every holder's
//     `loaded` cleared) or Live again (the binding failed).
//  4. A binding object whose target was unloaded is remembered as such while
//     it lives (weakly), so wrapping or restoring it later never loads it
//     again; so is every other binding object the target's holders named
//     then (copies: deepcopy, pickle, another object with its id), each by
//     a record of its own. Nothing else outlives its holders: memory is
//     bounded by what is alive (the collector's ends sweep what it reclaims
//     without calling back), and no reference to a user object is kept.
//  5. Everything the records need is allocated before anything changes, with
//     PyMem: a MemoryError leaves the object not loaded and the records as
//     they were.
#pragma once
#include <Python.h>
#include <cstdint>
#include "qb_render_texture.hpp"
#include "qbrt/containers.hpp"

namespace qb_render_tex::owner {

using Self = QbRenderTextureObject;

enum class Phase : uint8_t { Free, Live, Unloading, Unloaded };

// One target. Its holders are the objects whose `claim` names it.
struct Record {
    Self **holders;           // PyMem array
    uint32_t nholders, capacity;
    uint32_t loaded_holders;  // holders with `loaded` set
    uint32_t pins;            // unloads and writes in progress keep it
    uint32_t next_free;       // free list link while Free
    Phase phase;
    bool by_id;               // listed under `id` in the id table
    int64_t id;
    PyObject *dead;           // Unloaded: a weak reference to the binding object it was
    uintptr_t dead_object;    // unloaded through, and that object's address
    uint64_t dead_serial;     // which watch of the collector's ends `dead` is under
};
static_assert(sizeof(Record) == 64);  // the loaded check indexes by a shift

// Index 0 is no record (`claim` 0). It is there from the module's start,
// Live: an object holding no record is usable by its flag alone, and the
// loaded check reads the phase without testing the index.
inline qbrt::Forever<qbrt::Vec<Record>> records;

// At the module's start: makes index 0 and puts the sweep that follows the
// collector in gc.callbacks (once); false with the error set.
bool ready();

// How a binding object comes to an object; decides the record it joins and
// what `loaded` it gets.
enum class How {
    Loaded,    // just loaded for this object: a new record
    Wrapped,   // from_rl_render_texture: a live record of the same object, else a new one
               // (raylib hands the ids of unloaded targets out again)
    Restored,  // a pickled or copied state: joins; a target known unloaded leaves `loaded` false
    Written,   // a property write: stored as written; a target known unloaded stays unusable
};

// A new object's fields: None, not loaded, no record.
void init(Self *self);

// Stores `rt` (borrowed) and `loaded` and makes the object a holder of the
// record `how` chooses. May run code (the `id` read) before anything changes.
// -1 with the exception set when that read raised something outside
// Exception or memory ran out; the object is then left not loaded.
int assign(Self *self, PyObject *rt, int loaded, How how);

// Whether the object's own target may be handed to raylib.
inline bool usable(const Self *self) {
    return self->loaded && (*records)[self->claim].phase == Phase::Live;
}

enum class Whose { AnyHolder, LastHolder };

// An unload in progress: the record marked, the target taken.
struct Unload {
    Self *self = nullptr;        // borrowed: the caller keeps it alive
    uint32_t record = 0;         // 0: the object is no holder (its field was written)
    PyObject *target = nullptr;  // the binding object to unload, owned
    PyObject *weak = nullptr;    // owned: remembers the target once unloaded
};

// Takes the object's target for an unload: 1 (marked, `u` filled), 0 when it
// must not be unloaded (not loaded, not live; for LastHolder, another holder
// still has `loaded` set), -1 on MemoryError. Runs no code.
int begin_unload(Self *self, Whose whose, Unload &u);
// After the binding's call: `unloaded` clears `loaded` on every holder (and
// remembers the binding object as unloaded); else the record is live again.
void end_unload(Unload &u, bool unloaded);

// The end-of-life attempt is spent: the object leaves its record, not loaded.
void settle(Self *self);
// Deallocation and clearing: the object leaves its record; both fields go
// (render_texture to None when `keep_none`, else null).
void release(Self *self, bool keep_none);

}  // namespace qb_render_tex::owner
