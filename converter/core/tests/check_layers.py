#!/usr/bin/env python3
"""The converter core's folders are layered: a file includes headers of its
own folder and of the folders named before it, never of one named after it.

    check_layers.py CORE_DIR ROLE...

ROLE... are the folders from the lowest to the highest.  A header name that
lies in two folders is an error too, since the folders share one include
path.  Exits 1 with one line per fault.
"""
import os
import re
import sys

# Includes that still go upwards, each with what it uses.  An entry that no
# longer occurs is reported too, so the list only shrinks.
KNOWN_UPWARD = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main(core, roles):
    rank = {role: i for i, role in enumerate(roles)}
    home = {}
    faults = []
    for role in roles:
        for name in sorted(os.listdir(os.path.join(core, role))):
            if name in home:
                faults.append(f"{role}/{name}: also in {home[name]}/")
            home.setdefault(name, role)
    seen = set()
    for role in roles:
        folder = os.path.join(core, role)
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(folder, name), encoding="latin-1") as source:
                text = source.read()
            for included in INCLUDE.findall(text):
                target = home.get(os.path.basename(included))
                if target is None or rank[target] <= rank[role]:
                    continue
                edge = (f"{role}/{name}", os.path.basename(included))
                seen.add(edge)
                if edge not in KNOWN_UPWARD:
                    faults.append(f"{role}/{name}: includes {target}/{edge[1]}, a folder above {role}/")
    for edge in sorted(KNOWN_UPWARD - seen):
        faults.append(f"{edge[0]}: no longer includes {edge[1]}; take it off the known list")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
