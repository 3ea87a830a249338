"""Seeded fuzzing of the native modules' Python surface.

pool     hostile values and the generators that build arguments of each kind
surface  every Python-visible callable, with its parameters and their kinds
runner   calls targets with generated arguments and checks what may happen
worker   command-line entry that fuzzes a group of targets in a fresh process
"""
