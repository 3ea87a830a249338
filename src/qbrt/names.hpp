// How interned names are spelt (each module's Constants make them, qbrt/state.hpp).
//
// One spelling across the modules: an interned name is `str_<text>` with the
// text's leading and trailing underscores dropped ("__enter__" -> str_enter,
// "_member_map_" -> str_member_map, "" -> str_empty); a module global read by
// name at each use (GlobalName) is `g_<text>`.
#pragma once
#include <Python.h>
#include "globals.hpp"

namespace qbrt {

}  // namespace qbrt
