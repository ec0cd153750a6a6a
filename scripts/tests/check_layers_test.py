#!/usr/bin/env python3
"""scripts/check_layers.py on a small tree with the real layers.txt: the
planted includes that break a rule are refused, each by its file and line,
and the allowed ones pass. Exits 0 when it behaves so."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

scripts = pathlib.Path(__file__).resolve().parent.parent

# file, its include, refused?
CASES = [
    ("catalogue_windows/planted.cpp", '#include "platform/window/window_text_internal.h"', True),
    ("catalogue/tests/planted_test.cpp", '#include "catalogue_search/search_plan_internal.h"', True),
    ("catalogue_formats/planted.cpp", "#include <sched.h>", True),
    ("catalogue/planted.cpp", "#include <QWidget>", True),
    ("catalogue_files/planted.cpp", "#include <sys/stat.h>", True),
    ("catalogue/planted_layer.cpp", '#include "catalogue_files/program_state.h"', True),
    ("catalogue_windows/planted_test_header.cpp", '#include "catalogue_files/tests/command_test_support.h"', True),
    ("platform/window/window_planted.cpp", '#include "platform/window/window_text_internal.h"', False),
    ("platform/window/window_planted_qt.cpp", "#include <QWidget>", False),
    ("catalogue_search/planted.cpp", '#include "catalogue_search/search_plan_internal.h"', False),
    ("catalogue_formats/planted_std.cpp", "#include <cstdio>", False),
    ("catalogue_formats/tests/planted_test.cpp", "#include <unistd.h>", False),
    ("catalogue_formats/tests/planted_gtest.cpp", "#include <gtest/gtest.h>", False),
    ("catalogue_formats/tests/planted_testing.cpp", '#include "testing/files.h"', False),
    ("zendril_cli/planted.cpp", "#include <sched.h>", False),
    ("bench/planted.cpp", "#include <QWidget>", False),  # outside the table
]

with tempfile.TemporaryDirectory(prefix="check_layers_test_") as top:
    root = pathlib.Path(top)
    (root / "scripts").mkdir()
    shutil.copy(scripts / "layers.txt", root / "scripts" / "layers.txt")
    for path, include, _ in CASES:
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text("// planted\n" + include + "\n")
    run = subprocess.run([sys.executable, str(scripts / "check_layers.py"), top], capture_output=True, text=True)
    refused = {line.split(":", 1)[0] for line in run.stdout.splitlines()}
    failures = [f"{path}: {'passed' if should else 'refused'}, should be {'refused' if should else 'passed'}"
                for path, _, should in CASES if (path in refused) != should]
    if run.returncode != 1:
        failures.append(f"exit status {run.returncode}, should be 1")
    for line in failures:
        print(line)
    print(run.stdout, end="")
    sys.exit(1 if failures else 0)
