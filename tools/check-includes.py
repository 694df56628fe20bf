#!/usr/bin/env python3
"""Checks every #include "<library>/..." under src/ and tools/tally-sim/
against the table of docs/ARCHITECTURE.md: a library's files may include its
own headers and those of the libraries its row says it may use, and of what
those may use in turn; nothing points upwards. Of another library it may
include only the public headers and those listed for it. The executables'
folders (src/cli, src/app) are rows of the table like the libraries.

The compiler keeps the rest of each library private: only
src/<library>/include/ is on other targets' include path. This script also
checks that each include/<library>/ folder holds exactly the headers the two
lists name, and that no relative include ("../...") leaves its library.

Usage: tools/check-includes.py [REPOSITORY]   (default: this one)
Prints each include that crosses a border the wrong way and exits 1.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
architecture = (root / "docs" / "ARCHITECTURE.md").read_text(encoding="utf-8")

# | `library` | owns | may use | outside libraries |
rows = []
for line in architecture.splitlines():
    cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
    if len(cells) < 4 or not re.fullmatch(r"`[a-z_]+`(?: \(`[^`]+`\))?", cells[0]):
        continue
    rows.append((re.match(r"`([a-z_]+)`", cells[0]).group(1), cells[2]))
if not rows:
    sys.exit("no library table found in docs/ARCHITECTURE.md")

names = [name for name, _ in rows]
direct = {}
for position, (name, may_use) in enumerate(rows):
    if "all of the above" in may_use:
        direct[name] = set(names[:position])
    else:
        direct[name] = {used for used in re.findall(r"`([a-z_]+)`", may_use) if used in names}


def reachable(name, seen=None):
    seen = set() if seen is None else seen
    for used in direct.get(name, ()):
        if used not in seen:
            seen.add(used)
            reachable(used, seen)
    return seen


# "- `a/b.h`, `a/c.h` (why)" under "Public headers:", and
# "- `a/internal.h` (why): `user`, `user`" under "Headers for other libraries".
def bullets(heading):
    start = architecture.find(heading)
    if start < 0:
        sys.exit(f"no \"{heading}\" list found in docs/ARCHITECTURE.md")
    lines = architecture[start:].splitlines()[1:]
    found = []
    for line in lines:
        if line.startswith("- "):
            found.append(line[2:])
        elif found and not line.strip():
            break
    return found


public = set()
for item in bullets("Public headers:"):
    public.update(re.findall(r"`([a-z_]+/[a-z_]+\.h)`", item))
shared = {}
for item in bullets("Headers for other libraries"):
    headers, _, users = item.partition(":")
    for header in re.findall(r"`([a-z_]+/[a-z_]+\.h)`", headers):
        shared[header] = set(re.findall(r"`([a-z_]+)`", users))

folders = {name: root / "src" / name for name in names}
folders["tally_sim"] = root / "tools" / "tally-sim"
include = re.compile(r'^\s*#\s*include\s+"(([a-z_]+)/[^"]+)"', re.M)
relative = re.compile(r'^\s*#\s*include\s+"(\.\./[^"]+)"', re.M)
problems = []
listed = public | set(shared)
for name in names:
    exposed = root / "src" / name / "include" / name
    found = {f"{name}/{header.name}" for header in exposed.glob("*.h")} if exposed.is_dir() else set()
    for header in sorted(found - listed):
        problems.append(f"src/{name}/include/{header}: exposed but in neither list of docs/ARCHITECTURE.md")
    for header in sorted(h for h in listed - found if h.startswith(name + "/")):
        problems.append(f"{header}: listed in docs/ARCHITECTURE.md but not in src/{name}/include/{name}/")
for name, folder in folders.items():
    if not folder.is_dir():
        problems.append(f"{folder.relative_to(root)}: the table names a library with no folder")
        continue
    allowed = reachable(name) | {name}
    for source in sorted(folder.rglob("*")):
        if source.suffix not in (".h", ".cpp", ".in"):
            continue
        text = source.read_text(encoding="utf-8", errors="replace")
        for escape in relative.findall(text):
            target = (source.parent / escape).resolve()
            if not target.is_relative_to(folder.resolve()):
                problems.append(f"{source.relative_to(root)}: includes {escape}, outside {name}")
        for header, used in include.findall(text):
            if used not in names or used == name:
                continue
            if used not in allowed:
                problems.append(f"{source.relative_to(root)}: includes {used}/, which {name} may not use")
            elif header not in public and name not in shared.get(header, set()):
                problems.append(
                    f"{source.relative_to(root)}: includes {header}, which is {used}'s own "
                    f"(neither public nor listed for {name})")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
