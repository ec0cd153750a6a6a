#!/usr/bin/env python3
"""Writes listing_deep10.lst, listing_deep31.lst and listing_deep32.lst: the
listings keldorin writes of a chain of directories, 9, 30 and 31 levels
deep, from a substitute tape.exe's output.

Each directory of the chain is dated at odd levels (its own <DIR> entry)
and known only from paths, so undated and named by digits, at even levels;
it holds a file whose size takes 1 to 11 characters and a file named by
digits, and every third one a dated empty directory. The root holds
ROOT.TXT and BIG.DAT (4294967295 bytes). The deepest entries stand at
levels 10, 31 and 32.

Run from the repository with a build folder that holds keldorin and the
substitute tape.exe: python3 catalogue_formats/testdata/make_deep_listings.py build
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = ["7", "42", "512", "1,024", "65,535", "999,999", "1,234,567", "12,345,678", "123,456,789"]


def file_entry(name, size, path, date="04-09-1991  05:00 AM "):
    return name.ljust(15) + size.rjust(11) + "  " + date.ljust(21) + path


def dir_entry(name, path, date):
    return name.ljust(15) + "    <DIR>  " + "  " + date.ljust(21) + path


def search_output(depth):
    lines = ["Volume #  1    Volume label: DEEP              Volume size: 1,234,567",
             "Created on 01-15-1991 at 12:34:56   Ver: 2.0",
             "Volume title: Deep tree"]
    path = "\\"
    lines.append(file_entry("ROOT.TXT", "0", path))
    lines.append(file_entry("BIG.DAT", "4294967295", path))
    for level in range(1, depth):
        name = "D%02d" % level if level % 2 == 1 else "%08d" % level
        if level % 2 == 1:
            lines.append(dir_entry(name, path, "%02d-%02d-1992  %02d:%02d PM " %
                                   (level % 12 + 1, level, level % 12 + 1, level)))
        path += name + "\\"
        lines.append(file_entry("F%02d.DAT" % level, SIZES[level % len(SIZES)], path))
        lines.append(file_entry("%08d" % level, "0", path, "12-31-1999  11:59 PM "))
        if level % 3 == 0:
            lines.append(dir_entry("E%02d" % level, path, "02-03-1993  04:05 AM "))
    lines += ["", "   %d files found" % (2 * depth), "Bytes available: 40,000,000", "Bytes used: 1,234,567"]
    return "".join(line + "\r\n" for line in lines)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    for depth in (10, 31, 32):
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "tape"))
            with open(os.path.join(work, "tape", "1.out"), "wb") as out:
                out.write(search_output(depth).encode("latin-1"))
            shutil.copy(os.path.join(build, "substitute", "tape.exe"), work)
            with open(os.path.join(HERE, "listing_deep%d.lst" % depth), "wb") as listing:
                subprocess.run([os.path.join(build, "bin", "keldorin")], cwd=work, stdout=listing,
                               stderr=subprocess.DEVNULL, env={"PATH": "/nonexistent"}, check=True)


if __name__ == "__main__":
    main()
