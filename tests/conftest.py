"""Puts the built package tree on sys.path (QUBA_BUILD, default build/release)."""
import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(os.environ.get("QUBA_BUILD", ROOT / "build" / "release"))
PKG = BUILD / "pkg"
sys.path.insert(0, str(PKG))
sys.path.insert(0, str(ROOT / "tests"))
