#!/usr/bin/env python3
"""Writes the light converter's resource script from the full converter's.

    LightResources.py OUTPUT --window MainWindow.rc --strings ConverterStrings.rc
                      --views ViewStrings.rc --toolkit Toolkit.rc --light LightStrings.rc

The window's resources (icon, splash picture, About box) are taken from the
full converter's script with the light product name.  The string tables hold
every message and text of the converter core and of the views the light
program links (their panels stay in the program although its window never
shows them), the toolkit's messages, and the host viewer's descriptors, with
the light product name, the light edition's own texts (LightStrings.rc) put
in and the full edition's busy lock and message left out (the light edition
has them at other ids).  Every language carries every id of the English
table except those it leaves out (LANGUAGES): the Japanese table has no
Kelvin label, the Chinese one neither that nor the framework's messages.  A
language that leaves a message out has no other string in its block, so the
box reads another language's text instead of none.  A text is the light
edition's own one in that language, or the full converter's one in that
language; a string without either stops the build, as does a light text (a
changed wording) without its translation.
"""
import argparse
import re
import sys

FULL_NAME = "DARVENTO EX"
LIGHT_NAME = "DARVENTO LE"

# Ids of the full edition that the light one has at other ids (busy message
# 1528 -> 1526, busy lock 1579 -> 1578).
DROPPED = {1528, 1579}
# The views' string the light edition uses for something else: the preview's
# zoom label starts with 1526, the light busy message.
DROPPED_VIEWS = {1526}

# Names, keys, descriptor values and the views' labels that read the same in
# every language (coordinates, colour letters, colour-space names, blanks
# that a value later fills): the English text in each.
NEUTRAL = ({103, 104, 105, 106, 107, 200, 205, 206, 207, 208, 212, 1065, 1326, 1337, 1578} |
           set(range(1330, 1335)) | set(range(1342, 1347)) | {1351, 1352, 1408, 1577} |
           set(range(1360, 1364)) | set(range(1470, 1476)))

# The framework's messages, as the core names them (1001-1039) and as the
# toolkit does (its ids 1001-1039, read at id + 1000).
FRAMEWORK_MESSAGES = set(range(1001, 1040)) | set(range(2001, 2040))

ENGLISH = (0x09, 0x01)
SPANISH = (0x0A, 0x01)
# What the Spanish and the Chinese tables leave out.
SPANISH_ABSENT = set(range(1140, 1152)) | set(range(1200, 1204)) | {1300, 1310, 1311, 1556, 1561}
CHINESE_ABSENT = (FRAMEWORK_MESSAGES | set(range(1120, 1152)) | set(range(1200, 1204)) |
                  {1300, 1310, 1311, 1372, 1498, 1560, 1565, 1573, 1577})
# (name, LANGUAGE statement, the light table it reads, the full converter's
# table it falls back on (None where the full converter has none), the ids
# it leaves out)
LANGUAGES = [
    ("German", "LANGUAGE 0x07, 0x01", (0x07, 0x01), (0x07, 0x01), set()),
    ("English", "LANGUAGE 0x09, 0x01", ENGLISH, ENGLISH, set()),
    ("French", "LANGUAGE 0x0C, 0x01", (0x0C, 0x01), (0x0C, 0x01), set()),
    ("Japanese", "LANGUAGE 0x11, 0x01", (0x11, 0x01), (0x11, 0x01), {1372, 1577}),
    ("Spanish (traditional sort)", "LANGUAGE 0x0A, 0x01", SPANISH, None, SPANISH_ABSENT),
    ("Spanish (Mexico)", "LANGUAGE 0x0A, 0x02", SPANISH, None, SPANISH_ABSENT),
    ("Spanish (modern sort)", "LANGUAGE 0x0A, 0x03", SPANISH, None, SPANISH_ABSENT),
    ("Chinese (simplified)", "LANGUAGE 0x04, 0x02", (0x04, 0x02), None, CHINESE_ABSENT),
]

# A string-table message: a digit, its title and its text between percent
# signs (the literal as the script writes it).
MESSAGE = re.compile(r'^"\d+%')
ENTRY = re.compile(r'^\s*(\d+)\s+("(?:[^"]|"")*")\s*$')
LANGUAGE_LINE = re.compile(r'^\s*LANGUAGE\s+(0x[0-9A-Fa-f]+)\s*,\s*(0x[0-9A-Fa-f]+)')


def split_script(path):
    """The script's lines outside its string tables, and its entries by
    language ((primary, sub) -> {id: literal})."""
    rest, entries = [], {}
    inside = None
    language = ENGLISH
    with open(path, encoding="utf-8") as f:
        for line in f:
            stripped = line.strip()
            match = LANGUAGE_LINE.match(line)
            if inside is None and match:
                language = (int(match.group(1), 16), int(match.group(2), 16))
            if inside is None and stripped == "STRINGTABLE":
                inside = "head"
                continue
            if inside == "head":
                if stripped == "BEGIN":
                    inside = "body"
                continue
            if inside == "body":
                if stripped == "END":
                    inside = None
                    continue
                match = ENTRY.match(line)
                if not match:
                    sys.exit(f"{path}: cannot read string entry: {line.rstrip()}")
                number = int(match.group(1))
                table = entries.setdefault(language, {})
                if number in table:
                    sys.exit(f"{path}: id {number} twice")
                table[number] = match.group(2)
                continue
            rest.append(line)
    return rest, entries


def light_name(text):
    return text.replace(FULL_NAME, LIGHT_NAME)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--window", required=True)
    parser.add_argument("--strings", required=True, nargs="+")
    parser.add_argument("--views", required=True)
    parser.add_argument("--toolkit", required=True)
    parser.add_argument("--light", required=True)
    args = parser.parse_args()

    # The full converter's texts by language, with the views' and the
    # toolkit's, under the light name.
    window_rest, tables = split_script(args.window)
    _, views = split_script(args.views)
    for table in views.values():
        for number in DROPPED_VIEWS:
            table.pop(number, None)
    scripts = [(path, split_script(path)[1]) for path in args.strings]
    scripts += [(args.views, views), (args.toolkit, split_script(args.toolkit)[1])]
    for path, entries in scripts:
        for language, table in entries.items():
            merged = tables.setdefault(language, {})
            for number, text in table.items():
                if number in merged:
                    sys.exit(f"{path}: id {number} defined twice")
                merged[number] = text
    full = {language: {n: light_name(t) for n, t in table.items() if n not in DROPPED}
            for language, table in tables.items()}

    # The light edition's own texts: the English ones take the place of the
    # full converter's.
    _, light = split_script(args.light)
    light_english = light.get(ENGLISH, {})
    english = dict(full.get(ENGLISH, {}))
    english.update(light_english)
    missing = sorted(NEUTRAL - english.keys())
    if missing:
        sys.exit(f"{args.light}: the strings {missing} that read the same in every language have no English text")
    for language, table in light.items():
        strays = sorted(table.keys() - english.keys())
        if strays:
            sys.exit(f"{args.light}: strings {strays} of language {language} have no English text")

    out = ["// Made by LightResources.py from the full converter's scripts and\n",
           "// LightStrings.rc; do not edit.\n",
           "#pragma code_page(65001)\n"]
    # The window's resources: everything but the string tables.
    out += [light_name(line) for line in window_rest]
    for name, statement, own_key, full_key, absent in LANGUAGES:
        own = light.get(own_key, {})
        carried = full.get(full_key, {}) if full_key else {}
        strays = sorted(own.keys() & absent)
        if strays:
            sys.exit(f"{args.light}: {name} leaves out the strings {strays} it has a text for")
        held = sorted(english.keys() - absent)
        for number in sorted(english.keys() & absent):
            # A message box of a missing string shows nothing; without a
            # string of its block in this language it reads another one.
            block = [n for n in held if n // 16 == number // 16]
            if MESSAGE.match(english[number]) and block:
                sys.exit(f"{args.light}: {name} leaves out message {number} but not {block} beside it")
        out.append(f"\n// {name}\n{statement}\n\nSTRINGTABLE\nBEGIN\n")
        for number in held:
            if number in NEUTRAL or own_key == ENGLISH:
                text = english[number]
            elif number in own:
                text = own[number]
            elif number in light_english:
                # The light edition says something else than the full
                # converter here: its translation cannot be borrowed.
                sys.exit(f"{args.light}: {name} has no text of its own for string {number}")
            elif number in carried:
                text = carried[number]
            else:
                sys.exit(f"{args.light}: {name} has no text for string {number}")
            out.append(f"    {number} {text}\n")
        out.append("END\n")
    with open(args.output, "w", encoding="utf-8") as f:
        f.writelines(out)


if __name__ == "__main__":
    main()
