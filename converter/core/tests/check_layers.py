#!/usr/bin/env python3
"""The converter core's folders are layered, from the lowest to the highest.

    check_layers.py CORE_DIR ROLE... [--above DIR...]

ROLE... are the core's folders from the lowest to the highest; DIR... are
folders that lie above the whole core (an edition, the views).  Faults, one
line each, exit 1:

- a file includes a header of a folder named after its own;
- a header name lies in two folders (they share one include path);
- a function declared in one folder is defined in another: a declaration
  below its definition hides a call upwards from every folder between the
  two.  Member functions belong to the folder of their class's header,
  functions at namespace scope to the folder of the header that declares
  them (one declared in several folders may be defined in any of them);
- a folder above the core defines a member of a class the core declares
  (a class of the same name that the folder declares itself is its own).

Declarations and definitions are read from the code's own layout: a
namespace's contents are not indented, class members are, and a definition
outside its class names the class (`Class::member(`).  Helpers inside an
unnamed namespace are private to their file and are not compared.
"""
import os
import re
import sys

# Includes that still go upwards, each with what it uses.  An entry that no
# longer occurs is reported too, so the list only shrinks.
KNOWN_UPWARD = set()

# Files that define members of a class of a folder below them, each with why.
# The same rule: an entry that no longer occurs is reported.
KNOWN_DEFINED = {
    # The model's start-up and closing need the application object's own
    # class: its instance key and busy-lock name, command line and options.
    ("app/ModelVexlorStartUp.cpp", "ModelVexlor"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# A class or struct with a body or a base list (not a forward declaration).
CLASS = re.compile(r'^\s*(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\s*(?:final\s*)?[:{]', re.MULTILINE)
# A namespace-scope line that names a function before its parameter list.
FUNCTION = re.compile(r'^(?:[\w:<>,*&\s]+?[\s*&])?(~?\w+)\s*\(')
# A qualified name before a parameter list: Class::member( or A::B::member(.
QUALIFIED = re.compile(r'\b((?:\w+::)+)(~?\w+|operator\s*\S+?)\s*\(')
# The (possibly qualified) name at the end of the text before a parameter list.
NAME_BEFORE = re.compile(r'(?<![\w:])((?:\w+::)*)(~?\w+)$')
NOT_A_FUNCTION = re.compile(
    r'^(?:(?:using|namespace|return|typedef|static_assert|template|friend|class|struct|enum|union|case|default|'
    r'if|else|for|while|switch|do|extern)\b|#|//|/\*|\*|\}|\{|\))')
STRING = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')
COMMENT = re.compile(r'//.*$')


def sources(folder):
    for name in sorted(os.listdir(folder)):
        if name.endswith((".h", ".cpp")):
            with open(os.path.join(folder, name), encoding="latin-1") as source:
                yield name, source.read()


def top_level_lines(text):
    """The lines at namespace scope outside unnamed namespaces, as
    (line, text of the line without comments and literals)."""
    depth = 0
    # Depths of the braces that opened a namespace (named or not), and of
    # those that opened an unnamed one.
    namespaces = []
    hidden = []
    in_block_comment = False
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw
        if in_block_comment:
            end = line.find("*/")
            if end < 0:
                continue
            line = line[end + 2:]
            in_block_comment = False
        line = STRING.sub('""', line)
        line = COMMENT.sub("", line)
        start = line.find("/*")
        if start >= 0 and line.find("*/", start) < 0:
            line = line[:start]
            in_block_comment = True
        at_scope = depth == len(namespaces) and not hidden
        if at_scope and line[:1] not in ("", " ", "\t"):
            yield number, line
        for match in re.finditer(r'namespace(\s+[\w:]+)?\s*\{|[{}]', line):
            token = match.group(0)
            if token.startswith("namespace"):
                if depth == len(namespaces):
                    namespaces.append(depth)
                    if match.group(1) is None:
                        hidden.append(depth)
                depth += 1
            elif token == "{":
                depth += 1
            else:
                depth -= 1
                if namespaces and namespaces[-1] == depth:
                    namespaces.pop()
                    if hidden and hidden[-1] == depth:
                        hidden.pop()


def declared_functions(text):
    """Names of functions declared at namespace scope in a header, outside
    classes (inline definitions in the header count: they are its own)."""
    names = set()
    for _, line in top_level_lines(text):
        if NOT_A_FUNCTION.match(line) or line.startswith(("class ", "struct ")):
            continue
        match = FUNCTION.match(line)
        if match and not QUALIFIED.search(line[:match.end()]):
            names.add(match.group(1))
    return names


def definitions(text):
    """(line, qualifying names, name) of each function defined at namespace
    scope, by the name before its parameter list: members outside their
    class qualified (`Class::member(`, also a static member's definition),
    other functions not.  An unqualified line that ends in ';' only
    declares."""
    found = []
    for number, line in top_level_lines(text):
        if NOT_A_FUNCTION.match(line):
            continue
        paren = line.find("(")
        if paren < 0:
            continue
        named = NAME_BEFORE.search(line[:paren].rstrip())
        if not named:
            continue
        owner = [part for part in named.group(1).split("::") if part]
        if not owner and line.rstrip().endswith(";"):
            continue
        found.append((number, owner, named.group(2)))
    return found


def main(core, roles, above):
    rank = {role: i for i, role in enumerate(roles)}
    home = {}
    faults = []
    texts = {}
    for role in roles:
        for name, text in sources(os.path.join(core, role)):
            texts[(role, name)] = text
        for name in sorted(os.listdir(os.path.join(core, role))):
            if name in home:
                faults.append(f"{role}/{name}: also in {home[name]}/")
            home.setdefault(name, role)

    # Includes go downwards.
    seen = set()
    for (role, name), text in texts.items():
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

    # Where each class and each namespace-scope function is declared.
    class_home = {}
    function_homes = {}
    for (role, name), text in texts.items():
        if not name.endswith(".h"):
            continue
        for cls in CLASS.findall(text):
            class_home.setdefault(cls, set()).add(role)
        for function in declared_functions(text):
            function_homes.setdefault(function, set()).add(role)

    def member_home(owner):
        # The innermost class of the qualification that the core declares.
        for cls in reversed(owner):
            if cls in class_home:
                return cls, class_home[cls]
        return None, None

    # Definitions lie where they are declared.
    defined_above = set()
    for (role, name), text in texts.items():
        for number, owner, function in definitions(text):
            cls, homes = member_home(owner)
            if cls:
                if role in homes:
                    continue
                if (f"{role}/{name}", cls) in KNOWN_DEFINED:
                    defined_above.add((f"{role}/{name}", cls))
                else:
                    where = "/, ".join(sorted(homes))
                    faults.append(f"{role}/{name}:{number}: defines {cls}::{function}, a member of a class of {where}/")
            else:
                homes = function_homes.get(function)
                if homes and role not in homes:
                    where = "/, ".join(sorted(homes))
                    faults.append(f"{role}/{name}:{number}: defines {function}, declared in {where}/")

    for known in sorted(KNOWN_DEFINED - defined_above):
        faults.append(f"{known[0]}: no longer defines members of {known[1]}; take it off the known list")

    # Folders above the core define none of its members.
    for folder in above:
        own = {}
        for name, text in sources(folder):
            if name.endswith(".h"):
                for cls in CLASS.findall(text):
                    own[cls] = True
        label = os.path.basename(os.path.normpath(folder))
        for name, text in sources(folder):
            for number, owner, function in definitions(text):
                if not owner:
                    continue
                cls, homes = member_home(owner)
                if cls and cls not in own:
                    where = "/, ".join(sorted(homes))
                    faults.append(f"{label}/{name}:{number}: defines {cls}::{function}, a member of a class of "
                                  f"the core's {where}/")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    above = []
    if "--above" in arguments:
        at = arguments.index("--above")
        above = arguments[at + 1:]
        arguments = arguments[:at]
    if len(arguments) < 2:
        sys.exit(__doc__)
    sys.exit(main(arguments[0], arguments[1:], above))
