#!/usr/bin/env bash
# Writes the seeds kept here, beside the samples and fixtures that the
# harnesses start from as well (fuzz/CMakeLists.txt names those):
#   keldorin_output/  tape.exe's output for the sample tape's three volumes,
#                     and the shapes of the tree printer's tests;
#   tape_program/     the projects of samples/tape_source as each kind of
#                     archive tape.exe reads, as its tests make them;
#   dos_names/        the member names of the DOS name tests, "/" between.
# Usage: fuzz/seeds/make_seeds.sh BUILD_DIR (a build with tape.exe in bin/).
# Needs bsdtar (libarchive-tools).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
tape_exe=$(cd "${1:?usage: make_seeds.sh BUILD_DIR}" && pwd)/bin/tape.exe
export TZ=UTC LC_ALL=C

out="$here/keldorin_output"
mkdir -p "$out"
for v in 1 2 3; do
  TAPE="$top/samples/tape" "$tape_exe" "SEARCH \\*.* /V=$v /P/L=\"sesame\" /S " > "$out/sample_volume$v.txt" || true
done
TAPE="$top/samples/tape" "$tape_exe" "SEARCH \\*.* /V=4 /P/S " > "$out/no_such_volume.txt" || true
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
def pad(t, w): return t + " " * max(0, w - len(t))
def file(name, size, path, date="04-09-1991  05:00 AM "):
    return pad(name, 15) + " " * max(0, 11 - len(size)) + size + "  " + pad(date, 21) + path
def dir(name, path, date="01-10-1991  09:15 AM "):
    return pad(name, 15) + "    <DIR>  " + "  " + pad(date, 21) + path
header = ("Volume #  1    Volume label: WEEKLY            Volume size: 512\r\n"
          "Created on 01-15-1991 at 12:34:56   Ver: 2.0\r\n"
          "Volume title: Full backup\r\n")
trailer = "\r\n   12 files found\r\nBytes available: 1,024\r\nBytes used: 512\r\n"
shapes = {
    "files_before_subdirectories": [file("R", "1", "\\"), dir("X", "\\"), file("X1", "1", "\\X\\"),
                                    dir("Y", "\\X\\"), file("X2", "1", "\\X\\"), file("Y1", "1", "\\X\\Y\\")],
    "known_only_from_paths": [file("F", "1", "\\A\\B\\")],
    "directory_entry_after_its_files": [file("F1", "1", "\\D\\"), dir("D", "\\")],
    "sibling_known_late": [dir("A", "\\"), file("a1", "1", "\\A\\"), dir("A1", "\\A\\"),
                           file("x", "1", "\\A\\A1\\"), dir("B", "\\")],
    "deep": [file("F%d" % d, "1", "\\" + "".join("D%d\\" % i for i in range(1, d + 1))) for d in range(1, 12)],
}
for name, entries in shapes.items():
    with open("%s/%s.txt" % (out, name), "wb") as f:
        f.write(("SEARCH of \\*.*\r\n" + header + "".join(e + "\r\n" for e in entries) + trailer).encode("latin-1"))
PY

out="$here/tape_program"
mkdir -p "$out"
src="$top/samples/tape_source/projects"
make() {  # name, bsdtar options...
  local name=$1
  shift
  (cd "$src" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort |
    bsdtar -c -n -T - --uid 0 --gid 0 --uname dos --gname dos "$@" -f "$out/$name")
}
make projects.tar --format ustar
make projects_pax.tar --format pax
make projects_gnu.tar --format gnutar
make projects.cpio --format newc
make projects.zip --format zip
make projects.7z --format 7zip
make projects.tar.bz2 --format ustar --bzip2
make projects.tar.xz --format ustar --xz
make projects_locked.zip --format zip --options zip:encryption=zipcrypt --passphrase sesame

out="$here/dos_names"
mkdir -p "$out"
printf '%s' 'readme.txt/Format.Com' > "$out/fitting.txt"
printf '%s' 'longfilename.txt/Long File Name.txt/longfile.text/LONGFI~1.TEX' > "$out/tilde.txt"
printf '%s' 'Readme.txt/README.TXT/.profile/../archive.tar.gz/a+b=c.txt/notes.html/notes.htm' > "$out/clashes.txt"
printf '%s' 'Grüße.txt/Quarterly report 1.doc/Quarterly report 2.doc/Quarterly report 10.doc/$TMP~1.{A}' > "$out/other.txt"
ls -l "$here"/*/
