#!/usr/bin/env python3
"""The engine sits below the camera builds: it compiles no file of theirs,
searches no folder of theirs for headers, includes none of their headers and
names none of the functions they declare, and they define no member of its
classes.  What a build varies, the engine reaches through the build's record
alone.

    check_engine_layer.py --engine DIR --builds DIR
                          [--target-dir DIR] [--sources FILE...]
                          [--include-dirs DIR...]

--engine and --builds are the two source folders; --sources are the engine
library's sources as its target lists them (relative ones below --target-dir)
and --include-dirs the folders it compiles with.  The tests on either side
are not looked at.  Exits 1 with one line per fault.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+[<"]([^>"]+)[>"]', re.MULTILINE)
# A function a header declares or defines at namespace level: a return type,
# then the name and its parameter list, starting in column 0.
DECLARED = re.compile(r'^(?:inline\s+|static\s+|constexpr\s+)*[A-Za-z_][\w:<>,]*[\s*&]+([A-Za-z_]\w*)\s*\(',
                      re.MULTILINE)
# A member defined outside its class, starting in column 0: Class::name(.
MEMBER_DEFINED = re.compile(r'^[A-Za-z_][^;{}()\n]*?\b([A-Za-z_]\w*)::(~?[A-Za-z_]\w*)\s*\(', re.MULTILINE)
CLASS_DECLARED = re.compile(r'^\s*(?:class|struct)\s+([A-Za-z_]\w*)\s*(?:final\s*)?[:{]', re.MULTILINE)
COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.DOTALL)
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inc")


def files_below(folder, skip=()):
    for root, dirs, names in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if os.path.join(root, d) not in skip)
        for name in sorted(names):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(root, name)


def read(path):
    with open(path, encoding="latin-1") as source:
        return source.read()


def inside(path, folder):
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return path == folder or path.startswith(folder + os.sep)


def code_only(text):
    # Comments and literals go; the lines stay where they were.
    return COMMENT_OR_TEXT.sub(lambda m: "\n" * m.group(0).count("\n"), text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--builds", required=True)
    parser.add_argument("--target-dir")
    parser.add_argument("--sources", nargs="*", default=[])
    parser.add_argument("--include-dirs", nargs="*", default=[])
    args = parser.parse_args()
    engine, builds = os.path.abspath(args.engine), os.path.abspath(args.builds)
    target_dir = os.path.abspath(args.target_dir or engine)
    faults = []

    for source in args.sources:
        if not source:
            continue
        path = source if os.path.isabs(source) else os.path.join(target_dir, source)
        if inside(path, builds):
            faults.append(f"the engine library compiles {os.path.relpath(path, builds)} of the builds")
    for folder in args.include_dirs:
        if folder and inside(folder, builds):
            faults.append(f"the engine library searches {folder} for headers")

    # The builds' headers (their names on the flat include path) and the
    # functions they declare; members of the engine's classes that they
    # define, which the engine would name.
    engine_sources = list(files_below(engine, skip={os.path.join(engine, "tests")}))
    engine_headers = {os.path.basename(p) for p in engine_sources}
    engine_classes = set()
    for path in engine_sources:
        if path.endswith((".h", ".hpp")):
            engine_classes.update(CLASS_DECLARED.findall(code_only(read(path))))
    build_headers, build_functions = {}, {}
    for path in files_below(builds, skip={os.path.join(builds, "tests")}):
        where = os.path.relpath(path, builds)
        code = code_only(read(path))
        for owner, member in MEMBER_DEFINED.findall(code):
            if owner in engine_classes:
                faults.append(f"the builds' {where} defines {owner}::{member}, a member of the engine's {owner}")
        if not path.endswith((".h", ".hpp", ".inc")):
            continue
        name = os.path.basename(path)
        if name not in engine_headers:
            build_headers.setdefault(name, where)
        for function in DECLARED.findall(code):
            build_functions.setdefault(function, where)
    named = re.compile(r"\b(" + "|".join(map(re.escape, sorted(build_functions))) + r")\b") if build_functions else None

    for path in engine_sources:
        where = os.path.relpath(path, engine)
        text = read(path)
        for included in INCLUDE.findall(text):
            candidate = os.path.normpath(os.path.join(os.path.dirname(path), included))
            if inside(candidate, builds) or "builds/" in included.replace("\\", "/"):
                faults.append(f"{where}: includes {included}, a header of the builds")
            elif os.path.basename(included) in build_headers:
                faults.append(f"{where}: includes {included}, the builds' {build_headers[os.path.basename(included)]}")
        if named:
            for number, line in enumerate(code_only(text).split("\n"), 1):
                for function in sorted(set(named.findall(line))):
                    faults.append(f"{where}:{number}: names {function}, which the builds' "
                                  f"{build_functions[function]} declares")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
