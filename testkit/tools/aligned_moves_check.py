#!/usr/bin/env python3
"""Checks that object files move no vector to or from memory with an
instruction that requires the address to be aligned (vmovdqa, vmovdqa32,
vmovdqa64, vmovaps, vmovapd, movdqa, movaps, movapd).  The engine's AVX2 and
AVX-512 code spills 32- and 64-byte vectors to a Windows stack that is only
16-byte aligned: its build has the assembler write such moves unaligned, and
this keeps it so.

  aligned_moves_check.py OBJDUMP OBJECT...
"""
import re
import subprocess
import sys

ALIGNED = re.compile(r'\b(v?movdqa(32|64)?|v?movap[sd])\s[^#]*\(')


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip())
        return 2
    objdump, objects = sys.argv[1], sys.argv[2:]
    found = 0
    for obj in objects:
        listing = subprocess.run([objdump, '-d', '--no-show-raw-insn', obj], capture_output=True, text=True,
                                 check=True).stdout
        for line in listing.splitlines():
            if ALIGNED.search(line):
                found += 1
                print(f'{obj}: {line.strip()}')
    print(f'{len(objects)} objects, {found} aligned vector moves through memory')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
