#!/usr/bin/env python3
"""Checks the string tables of one program's resource scripts: every id is
defined once per language, no entry at id + 1000 shadows one of the given
scripts' ids (a text load tries entry id + 1000 before the id itself), and,
with --languages, every id of the U.S. English tables is defined in each
language named (primary language numbers, sublanguage 1).  On success it
touches the stamp file; on a fault it names each one and fails.

    check_string_ids.py <stamp> [--languages <number>...] --shadowed <script>...
                        --scripts <script>...
"""
import re
import sys

ENTRY = re.compile(r'^\s*(\d+)\s*,?\s*"')
LANGUAGE = re.compile(r'^\s*LANGUAGE\s+(\S+)\s*,\s*(\S+)', re.IGNORECASE)


# Languages as numbers; a script without a LANGUAGE statement is compiled as
# U.S. English.
NAMES = {"LANG_ENGLISH": 0x09, "LANG_GERMAN": 0x07, "LANG_FRENCH": 0x0C, "LANG_JAPANESE": 0x11,
         "LANG_SPANISH": 0x0A, "LANG_CHINESE": 0x04, "LANG_NEUTRAL": 0x00,
         "SUBLANG_DEFAULT": 0x01, "SUBLANG_NEUTRAL": 0x00, "SUBLANG_ENGLISH_US": 0x01,
         "SUBLANG_GERMAN": 0x01, "SUBLANG_FRENCH": 0x01, "SUBLANG_SPANISH": 0x01,
         "SUBLANG_SPANISH_MODERN": 0x03, "SUBLANG_CHINESE_SIMPLIFIED": 0x02,
         "SUBLANG_CHINESE_TRADITIONAL": 0x01}
DEFAULT_LANGUAGE = (0x09, 0x01)


def language_number(word):
    word = word.strip().upper()
    if word in NAMES:
        return NAMES[word]
    try:
        return int(word, 0)
    except ValueError:
        return word


def entries(path):
    """(language, id, line number) of every string-table entry of a script."""
    found = []
    language = DEFAULT_LANGUAGE
    in_table = depth = 0
    with open(path, encoding="utf-8", errors="replace") as f:
        for line_number, line in enumerate(f, 1):
            text = line.split("//")[0]
            m = LANGUAGE.match(text)
            if m:
                language = (language_number(m.group(1)), language_number(m.group(2)))
                continue
            word = text.strip().upper()
            if word == "STRINGTABLE" or word.startswith("STRINGTABLE "):
                in_table, depth = 1, 0
                continue
            if in_table:
                if word in ("BEGIN", "{"):
                    depth += 1
                    continue
                if word in ("END", "}"):
                    depth -= 1
                    if depth <= 0:
                        in_table = 0
                    continue
                m = ENTRY.match(text)
                if m and depth > 0:
                    found.append((language, int(m.group(1)), line_number))
    return found


def main(argv):
    if len(argv) < 2 or "--scripts" not in argv:
        print(__doc__)
        return 2
    stamp = argv[1]
    rest = argv[2:]
    split = rest.index("--scripts")
    head = rest[:split]
    scripts = rest[split + 1:]
    languages = []
    if "--languages" in head:
        at = head.index("--languages")
        end = head.index("--shadowed") if "--shadowed" in head[at:] else len(head)
        languages = [(language_number(word), 0x01) for word in head[at + 1:end]]
        head = head[:at] + head[end:]
    shadowed = [a for a in head if a != "--shadowed"]
    faults = []
    seen = {}
    for path in scripts:
        for language, rid, number in entries(path):
            key = (language, rid)
            if key in seen:
                faults.append("%s:%d: string %d defined again (first at %s:%d)" % (path, number, rid, *seen[key]))
            else:
                seen[key] = (path, number)
    for path in shadowed:
        for language, rid, number in entries(path):
            if (language, rid + 1000) in seen:
                where = seen[(language, rid + 1000)]
                faults.append("%s:%d: string %d shadows string %d of %s:%d" % (where[0], where[1], rid + 1000, rid, path, number))
    for language in languages:
        for (owner, rid), where in sorted(seen.items()):
            if owner == DEFAULT_LANGUAGE and (language, rid) not in seen:
                faults.append("%s:%d: string %d has no entry in language 0x%02X" % (where[0], where[1], rid, language[0]))
    if faults:
        for fault in faults:
            print(fault, file=sys.stderr)
        return 1
    with open(stamp, "w") as f:
        f.write("%d strings checked\n" % len(seen))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
