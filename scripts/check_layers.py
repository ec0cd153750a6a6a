#!/usr/bin/env python3
"""Refuses an include across layers that scripts/layers.txt (the README's
table of who may use whom) does not allow. Includes are rooted at the
repository ("catalogue/tables.h"); a header belongs to the library whose
folder holds it, the longest folder winning (platform/window/window_testing*,
the files whose names begin so, before platform/window). Three rules:

- "..." includes: only of the libraries a library's line allows, and those
  they allow;
- an *_internal.h header is its folder's own: only files in that folder (and
  below it) include it;
- <...> includes: only of the kinds of outside header its line names in
  angle brackets (<std> the standard library, <posix>, <qt>, <libarchive>,
  <cli11>, <json>, <boost>, <sqlite>, <libxml2>); tests may also include <std>, <posix> and <gtest>,
  what window_testing may, and what the libraries their library uses may.

Prints each refused include and exits 1; prints nothing and exits 0 when all
are allowed. Folders outside the table (the benchmarks, the fuzzing
harnesses, the system tests, data/) join programs and are not checked."""
import pathlib
import re
import sys

top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent).resolve()

folders = {}  # library -> folder
uses = {}  # library -> libraries it names
kinds = {}  # library -> kinds of outside header it may include
for line in (top / "scripts" / "layers.txt").read_text().splitlines():
    words = line.split("#", 1)[0].split()
    if words:
        folders[words[0]] = words[1]
        uses[words[0]] = [w for w in words[2:] if not w.startswith("<")]
        kinds[words[0]] = {w.strip("<>") for w in words[2:] if w.startswith("<")}

# The C library's own headers, which the standard library holds too.
C_HEADERS = {"assert.h", "ctype.h", "errno.h", "float.h", "inttypes.h", "limits.h", "locale.h", "math.h",
             "setjmp.h", "signal.h", "stdarg.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "string.h",
             "time.h", "wchar.h", "wctype.h"}


def kind(header):
    """The kind of an outside header named in <...>."""
    first = header.split("/", 1)[0]
    if header.startswith("Q"):
        return "qt"
    if first in ("gtest", "gmock"):
        return "gtest"
    if first == "benchmark":
        return "benchmark"
    if first == "CLI":
        return "cli11"
    if first == "nlohmann":
        return "json"
    if first == "boost":
        return "boost"
    if header == "sqlite3.h":
        return "sqlite"
    if first == "libxml":
        return "libxml2"
    if header in ("archive.h", "archive_entry.h"):
        return "libarchive"
    if header in C_HEADERS or ("." not in header and "/" not in header):
        return "std"
    return "posix"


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


quoted = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
angled = re.compile(r"^\s*#\s*include\s+<([^>]+)>")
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
    allowed_kinds = set(kinds[library])
    if in_test:
        allowed |= {"window_testing", "testing"} | closure("window_testing")
        allowed_kinds |= {"std", "posix", "gtest"} | kinds["window_testing"]
        for used in closure(library):
            allowed_kinds |= kinds[used]
    for number, text in enumerate(source.read_text(errors="replace").splitlines(), 1):
        match = angled.match(text)
        if match:
            if kind(match.group(1)) not in allowed_kinds:
                refused.append(f"{relative}:{number}: {library} may not include <{match.group(1)}> "
                               f"({kind(match.group(1))})")
            continue
        match = quoted.match(text)
        if not match or "/" not in match.group(1):
            continue
        header = match.group(1)
        if header.endswith("_internal.h") and not relative.startswith(header.rsplit("/", 1)[0] + "/"):
            refused.append(f"{relative}:{number}: {header} is its folder's own")
            continue
        target, target_test = owner(header)
        if target is None:
            continue
        if target not in allowed or (target_test and not in_test):
            refused.append(f"{relative}:{number}: {library} may not include {header} ({target})")

for line in refused:
    print(line)
sys.exit(1 if refused else 0)
