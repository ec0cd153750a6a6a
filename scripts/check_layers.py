#!/usr/bin/env python3
"""Refuses an include across layers that scripts/layers.txt (the README's
table of who may use whom) does not allow. Includes are rooted at the
repository ("catalogue/tables.h"); a header belongs to the library whose
folder holds it, the longest folder winning (platform/window/window_testing*,
the files whose names begin so, before platform/window). Prints each refused include and exits 1; prints
nothing and exits 0 when all are allowed. Folders outside the table (the
benchmarks, the fuzzing harnesses, the system tests, data/) join programs
and are not checked."""
import pathlib
import re
import sys

top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent).resolve()

folders = {}  # library -> folder
uses = {}  # library -> libraries it names
for line in (top / "scripts" / "layers.txt").read_text().splitlines():
    words = line.split("#", 1)[0].split()
    if words:
        folders[words[0]] = words[1]
        uses[words[0]] = words[2:]


def closure(library):
    seen, todo = set(), [library]
    while todo:
        for used in uses[todo.pop()]:
            if used not in seen:
                seen.add(used)
                todo.append(used)
    return seen


def owner(path):
    """The library a repository path belongs to, and whether it is a test's."""
    best = None
    for library, folder in folders.items():
        if path.startswith(folder[:-1]) if folder.endswith("*") else (path == folder or path.startswith(folder + "/")):
            if best is None or len(folder) > len(folders[best]):
                best = library
    if best is None:
        return None, False
    rest = path[len(folders[best].rstrip("*")):]
    return best, rest.startswith("/tests/")


include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
refused = []
for source in sorted(top.rglob("*")):
    if source.suffix not in (".h", ".cpp", ".inc") or not source.is_file():
        continue
    relative = source.relative_to(top).as_posix()
    if relative.startswith("build"):
        continue
    library, in_test = owner(relative)
    if library is None:
        continue
    allowed = closure(library) | {library}
    if in_test:
        allowed |= {"window_testing", "testing"} | closure("window_testing")
    for number, text in enumerate(source.read_text(errors="replace").splitlines(), 1):
        match = include.match(text)
        if not match or "/" not in match.group(1):
            continue
        target, target_test = owner(match.group(1))
        if target is None:
            continue
        if target not in allowed or (target_test and not in_test):
            refused.append(f"{relative}:{number}: {library} may not include {match.group(1)} ({target})")

for line in refused:
    print(line)
sys.exit(1 if refused else 0)
