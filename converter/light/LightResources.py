#!/usr/bin/env python3
"""Writes the light converter's resource script from the full converter's.

    LightResources.py OUTPUT --window MainWindow.rc --strings ConverterStrings.rc
                      --views ViewStrings.rc --light LightStrings.rc

The window's resources (icon, splash picture, About box) are taken from the
full converter's script with the light product name.  The string tables hold
the full converter's program strings and the views' strings the light window
uses, with the light product name, the light edition's own texts
(LightStrings.rc) put in and the full edition's busy lock and message left
out.  Every language carries every id of the English table: a message the
program can show is never missing in the user's language, which would show
nothing at all.  The tables carry the ids some road of this program can
show and no more: ids that no code of it shows have no
text to keep.  A text is the light edition's own one in that language, or
the full converter's one in that language; a string without either stops the
build, as does a light text (a changed wording) without its translation.
"""
import argparse
import re
import sys

FULL_NAME = "DARVENTO EX"
LIGHT_NAME = "DARVENTO LE"

# The views' strings the light window shows: its title, the queue's column
# captions and the single button's two captions.
VIEW_IDS = {1065, 1354, 1355, 1371, 1497}
# Ids of the full edition that the light one has at other ids (busy message
# 1528 -> 1526, busy lock 1579 -> 1578).
DROPPED = {1528, 1579}

# Names, keys and descriptor values that read the same in every language:
# the English text in each.
NEUTRAL = ({103, 104, 105, 106, 107, 200, 205, 206, 207, 208, 212, 1065, 1326, 1337, 1578} |
           set(range(1330, 1335)))

ENGLISH = (0x09, 0x01)
SPANISH = (0x0A, 0x01)
# (name, LANGUAGE statement, the light table it reads, the full converter's
# table it falls back on; None where the full converter has none)
LANGUAGES = [
    ("German", "LANGUAGE 0x07, 0x01", (0x07, 0x01), (0x07, 0x01)),
    ("English", "LANGUAGE 0x09, 0x01", ENGLISH, ENGLISH),
    ("French", "LANGUAGE 0x0C, 0x01", (0x0C, 0x01), (0x0C, 0x01)),
    ("Japanese", "LANGUAGE 0x11, 0x01", (0x11, 0x01), (0x11, 0x01)),
    ("Spanish (traditional sort)", "LANGUAGE 0x0A, 0x01", SPANISH, None),
    ("Spanish (Mexico)", "LANGUAGE 0x0A, 0x02", SPANISH, None),
    ("Spanish (modern sort)", "LANGUAGE 0x0A, 0x03", SPANISH, None),
    ("Chinese (simplified)", "LANGUAGE 0x04, 0x02", (0x04, 0x02), None),
]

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
    parser.add_argument("--light", required=True)
    args = parser.parse_args()

    # The full converter's texts by language, under the light name.
    window_rest, tables = split_script(args.window)
    scripts = [(path, split_script(path)[1]) for path in args.strings]
    for path, entries in scripts:
        for language, table in entries.items():
            merged = tables.setdefault(language, {})
            for number, text in table.items():
                if number in merged:
                    sys.exit(f"{path}: id {number} defined twice")
                merged[number] = text
    _, views = split_script(args.views)
    for language, table in views.items():
        merged = tables.setdefault(language, {})
        for number in VIEW_IDS:
            if number in table:
                merged[number] = table[number]
    for number in VIEW_IDS:
        if number not in tables.get(ENGLISH, {}):
            sys.exit(f"{args.views}: the light window's string {number} is missing")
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
    for name, statement, own_key, full_key in LANGUAGES:
        own = light.get(own_key, {})
        carried = full.get(full_key, {}) if full_key else {}
        out.append(f"\n// {name}\n{statement}\n\nSTRINGTABLE\nBEGIN\n")
        for number in sorted(english):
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
