// What ownership.cpp and collector.cpp share: the records by index, the
// watch over what the collector reclaims unseen, and forgetting a record's
// remembered binding object. Nothing else includes it.
#pragma once
#include "ownership.hpp"

namespace qb_render_tex::owner::impl {

inline Record &at(uint32_t index) { return (*records)[index]; }

// ownership.cpp: stops remembering the binding object an Unloaded record was
// unloaded through (the record goes when nothing else keeps it).
void forget(uint32_t index);

// collector.cpp
bool dead_unseen(const Record &r);  // the remembered object died, seen or not
void note_dead(uint32_t index);     // watch `index`, its `dead` just set (room was made)
void sweep_some(size_t n);          // look at up to n watched records
// Room in the watch for one more unload and for each still under way (so
// that no unload's end has to allocate); false with MemoryError.
bool watch_room();
void unload_began();
void unload_ended();
// Puts the sweep that follows the collector in gc.callbacks, once; false with the error.
bool watch_collections();

}  // namespace qb_render_tex::owner::impl
