"""quba_ui: a GUI package drawing through raylib (native fast paths and the stand-ins they need)."""
