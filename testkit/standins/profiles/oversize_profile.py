#!/usr/bin/env python3
"""Copies an ICC profile with its length word (bytes 0-3, big-endian) raised
past the end of the data: oversize_profile.py IN OUT"""
import struct
import sys

data = bytearray(open(sys.argv[1], "rb").read())
struct.pack_into(">I", data, 0, len(data) + 4096)
open(sys.argv[2], "wb").write(bytes(data))
