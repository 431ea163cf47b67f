#!/usr/bin/env python3
"""Checks of a built Windows library or program that need no Windows to run:
its export table, the DLLs it imports and, for __stdcall exports, that each
function removes its own arguments.  Reads the file through the cross tool
chain's objdump.

  pe_check.py OBJDUMP FILE [--def FILE] [--imports NAME...] [--stdcall BYTES]

--def       the library's .def file: the export table must hold exactly its
            names (undecorated, nothing more, nothing by ordinal only);
            without it (a program) the file exports nothing
--imports   the DLLs the library may import, and must: nothing else, so no
            compiler runtime DLL slips in
--stdcall   every export returns with "ret $BYTES" (32-bit builds only)
"""
import argparse
import re
import subprocess
import sys


def def_exports(path):
    names, in_exports = [], False
    for line in open(path):
        line = line.split(';', 1)[0].strip()
        if not line:
            continue
        if line.upper().startswith('EXPORTS'):
            in_exports = True
            continue
        if in_exports:
            if re.match(r'^[A-Z]+$', line) and line.upper() in ('LIBRARY', 'SECTIONS', 'HEAPSIZE', 'STACKSIZE'):
                in_exports = False
                continue
            names.append(re.match(r'[A-Za-z_][A-Za-z_0-9@]*', line).group(0))
    return names


def headers(objdump, path):
    return subprocess.run([objdump, '-p', path], check=True, capture_output=True, text=True).stdout


def export_table(text):
    """(image base, {name: rva}, number of functions)"""
    base = int(re.search(r'^ImageBase\s+([0-9a-fA-F]+)', text, re.M).group(1), 16)
    rvas, names = {}, []
    section = None
    for line in text.splitlines():
        if line.startswith('Export Address Table'):
            section = 'addresses'
            continue
        if line.startswith('[Ordinal/Name Pointer] Table'):
            section = 'names'
            continue
        if not line.strip():
            section = None
            continue
        m = re.match(r'\s*\[\s*(\d+)\]\s+(.*)$', line)
        if not m:
            continue
        if section == 'addresses':
            rva = re.match(r'\+base\[\s*\d+\]\s+([0-9a-fA-F]+)\s+Export RVA', m.group(2))
            if rva:
                rvas[int(m.group(1))] = int(rva.group(1), 16)
        elif section == 'names':
            names.append((m.group(2).strip(), int(m.group(1))))
    return base, {name: rvas.get(index) for name, index in names}, len(rvas)


def imports(text):
    return sorted(m.lower() for m in re.findall(r'DLL Name:\s*(\S+)', text))


def returns(objdump, path, address):
    """The ret instructions of the function at address, up to the next symbol."""
    out = subprocess.run([objdump, '-d', '--start-address=0x%x' % address, '--stop-address=0x%x' % (address + 0x4000),
                          path], check=True, capture_output=True, text=True).stdout
    rets, started = [], False
    for line in out.splitlines():
        if re.match(r'^[0-9a-f]+ <.*>:$', line):
            if started:
                break
            started = True
            continue
        m = re.match(r'^\s*[0-9a-f]+:\s+(?:[0-9a-f]{2} )+\s*(ret\S*)\s*(\S*)', line)
        if m:
            rets.append((m.group(1) + ' ' + m.group(2)).strip())
    return rets


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('objdump')
    ap.add_argument('library')
    ap.add_argument('--def', dest='deffile', default=None)
    ap.add_argument('--imports', nargs='*', default=None)
    ap.add_argument('--stdcall', type=int, default=None)
    args = ap.parse_args()

    failures = []
    text = headers(args.objdump, args.library)
    base, exported, functions = export_table(text)
    expected = sorted(def_exports(args.deffile)) if args.deffile else []
    if sorted(exported) != expected:
        failures.append('exports %s, expected %s' % (sorted(exported), expected))
    if functions != len(expected):
        failures.append('%d functions in the export address table, %d named' % (functions, len(expected)))
    if args.imports is not None:
        got = imports(text)
        want = sorted(n.lower() for n in args.imports)
        if got != want:
            failures.append('imports %s, expected %s' % (got, want))
    if args.stdcall is not None:
        want = 'ret $0x%x' % args.stdcall
        for name, rva in sorted(exported.items()):
            rets = returns(args.objdump, args.library, base + rva)
            if not rets or any(r != want for r in rets):
                failures.append('%s returns with %s, expected %s' % (name, rets or 'nothing found', want))
    for f in failures:
        print('FAIL: %s: %s' % (args.library, f))
    if not failures:
        print('ok: %s: %d exports%s%s' % (args.library, len(expected),
                                         ', imports checked' if args.imports is not None else '',
                                         ', callee removes %d bytes' % args.stdcall if args.stdcall else ''))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
