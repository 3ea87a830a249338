"""How many the binary interfaces hold, spelt once for the tests."""
RAYLIB_FUNCTIONS = 14  # raylib functions the bridge calls: init_raylib_pointers' keys, rlrec's addresses
CAPI_ENTRIES = 28      # entries of the bridge's native function table __pyx_capi__
