#!/usr/bin/env python3
"""Writes the sample tape listings of this folder.

OFFICE.LST    a tape of three volumes as the listing tool writes it (banner,
              tree drawn with code page 437 box characters, tape.exe's
              header and trailer lines)
OFFICE_Z.LST  the same tape as the catalogue's export writes it
DEEP.LST      one volume with a directory tree fourteen levels deep, whose
              dates move right below level 6

Run it from anywhere: python3 make_listings.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

BAR, TEE, LAST, BLANK = " \xb3  ", " \xc3\xc4\xc4", " \xc0\xc4\xc4", "    "


def banner():
    rule = lambda left, right: left + "\xcd" * 72 + right
    boxed = lambda text: "\xba" + text + "\xba"
    return [rule("\xc9", "\xbb"),
            boxed(" " * 25 + "KELDORIN VERSION  1.0" + " " * 26),
            boxed("Tape listing tool for the tape catalogue".center(72)),
            boxed("Redirect standard output to a file: one listing per tape".center(72)),
            rule("\xc8", "\xbc")]


def date_column(level):
    return 44 if level <= 6 else 44 + 12 * ((level - 4) // 3)


def thousands(n):
    """A separator every three digits, as tape.exe writes sizes."""
    return "{:,}".format(n)


def catalogue_thousands(n):
    """The catalogue's separators: before the last three and the last six
    digits only, so 1874329600 is written 1874,329,600."""
    digits = str(n)
    if len(digits) > 6:
        return digits[:-6] + "," + digits[-6:-3] + "," + digits[-3:]
    if len(digits) > 3:
        return digits[:-3] + "," + digits[-3:]
    return digits


def when(stamp):
    """'MM-DD-YYYY HH:MM A' -> the 20-character date and time field."""
    day, clock, half = stamp.split()
    return "%s  %s %sM" % (day, clock, half)


class Dir:
    def __init__(self, name, stamp, files=(), dirs=()):
        self.name, self.stamp = name, stamp
        self.files = list(files)  # (name, stamp, size)
        self.dirs = list(dirs)


def keldorin_tree(root):
    lines = ["\\" + " " * 43]

    def walk(d, level, way):
        # way: for each ancestor level 1..level, whether it has a following sibling
        col = date_column(level)
        for i, (name, stamp, size) in enumerate(d.files):
            more = i + 1 < len(d.files) or d.dirs
            prefix = "".join(BAR if w else BLANK for w in way) + (TEE if more else LAST)
            line = (prefix + name.ljust(12)).ljust(col)
            lines.append(line + (when(stamp) + " ") + thousands(size).rjust(11))
        for i, sub in enumerate(d.dirs):
            follows = i + 1 < len(d.dirs)
            prefix = "".join(BAR if w else BLANK for w in way) + (TEE if follows else LAST)
            line = (prefix + sub.name + " ").ljust(date_column(level + 1))
            if sub.stamp:
                line += when(sub.stamp) + " "
            lines.append(line)
            walk(sub, level + 1, way + [follows])

    walk(root, 0, [])
    return lines


def zendril_entries(root):
    lines = []

    def entry(level, name, stamp, size=None):
        line = (" " * (4 * level) + name.ljust(12)).ljust(44)
        if stamp:
            line += when(stamp)
            if size is not None:
                line += catalogue_thousands(size).rjust(12)
        return line

    def walk(d, level):
        for name, stamp, size in d.files:
            lines.append(entry(level + 1, name, stamp, size))
        for sub in d.dirs:
            lines.append(entry(level + 1, sub.name, sub.stamp))
            walk(sub, level + 1)

    walk(root, 0)
    return lines


def keldorin_volume(v, tape):
    header = ["Volume #%3i    Volume label: %-18sVolume size: %s" % (v["number"], v["label"], thousands(v["size"])),
              "Created on %s at %s   Ver: %s" % (v["created"], v["time"], v["version"]),
              "Volume title: " + v["title"]]
    files = sum(1 for _ in walk_files(v["root"]))
    trailer = ["%6d files backed up" % files,
               "Bytes available: " + thousands(tape["free"]),
               "Bytes used: " + thousands(tape["used"])]
    return header + keldorin_tree(v["root"]) + [""] + trailer


def walk_files(d):
    for f in d.files:
        yield f
    for sub in d.dirs:
        yield from walk_files(sub)


def zendril_volume(v, tape):
    dash = "-" * 80
    created = v["created"][:6] + v["created"][8:]  # kept as MM-DD-YY
    century = "19" if int(created[6:]) >= 50 else "20"
    return [dash, "---------------------------- KELDORIN VERSION ----------------------------------", dash,
            "Volume #%3i    Volume label: %-18sVolume size: %s" % (v["number"], tape["label"],
                                                                  catalogue_thousands(v["size"])),
            "Created on %s at %s   Ver: %s" % (created[:6] + century + created[6:], v["time"], v["version"]),
            "Volume Title: " + v["title"], "\\"] + zendril_entries(v["root"]) + \
           ["", dash, "Bytes available: " + catalogue_thousands(tape["free"]),
            "Bytes used: " + catalogue_thousands(tape["used"]), dash]


def write(name, lines):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write("".join(line + "\r\n" for line in lines).encode("latin-1"))


def office():
    full = Dir("", None, [("AUTOEXEC.BAT", "03-12-1994 09:14 A", 412), ("COMMAND.COM", "09-30-1993 06:20 A", 54619),
                          ("CONFIG.SYS", "03-12-1994 09:10 A", 236)],
               [Dir("DOS", "10-02-1993 11:31 A", [("EDIT.COM", "09-30-1993 06:20 A", 413),
                                                   ("FORMAT.COM", "09-30-1993 06:20 A", 22974),
                                                   ("QBASIC.EXE", "09-30-1993 06:20 A", 194309)]),
                Dir("WINDOWS", "10-02-1993 11:40 A", [("WIN.COM", "11-01-1993 03:11 A", 44170),
                                                       ("WIN.INI", "03-13-1994 05:47 P", 9123)],
                    [Dir("SYSTEM", "10-02-1993 11:41 A", [("KRNL386.EXE", "11-01-1993 03:11 A", 75490),
                                                           ("USER.EXE", "11-01-1993 03:11 A", 264016)]),
                     Dir("TEMP", None)]),
                Dir("DATA", "01-04-1994 08:02 A", [("LEDGER.DBF", "03-11-1994 07:58 P", 123456789)],
                    [Dir("LETTERS", "01-04-1994 08:03 A", [("JONES.DOC", "02-17-1994 02:30 P", 18944),
                                                           ("SMITH.DOC", "03-02-1994 10:05 A", 21504)])])])
    daily = Dir("", None, [],
                [Dir("DATA", "01-04-1994 08:02 A", [("LEDGER.DBF", "03-14-1994 06:01 P", 123470112)],
                     [Dir("LETTERS", "01-04-1994 08:03 A", [("BROWN.DOC", "03-14-1994 04:12 P", 9728)])])])
    later = Dir("", None, [("README.TXT", "06-30-2003 12:00 P", 2048)],
                [Dir("ARCHIVE", "06-30-2003 11:58 A", [("1993.ZIP", "12-31-1999 11:59 P", 8388608),
                                                       ("Y2K.TXT", "01-01-2000 12:01 A", 77)])])
    tape = {"label": "OFFICE", "free": 1874329600, "used": 250000000}
    volumes = [
        {"number": 1, "label": "OFFICE", "size": 124186412, "created": "03-14-1994", "time": "18:05:00",
         "version": "2.1", "title": "Weekly full backup", "root": full},
        {"number": 2, "label": "OFFICE DAILY", "size": 123479840, "created": "03-15-1994", "time": "18:02:31",
         "version": "2.1", "title": "Daily changes", "root": daily},
        {"number": 3, "label": "OFFICE", "size": 8390733, "created": "06-30-2003", "time": "12:04:10",
         "version": "3.0", "title": "Archive of old years", "root": later},
    ]
    keldorin = banner()
    for v in volumes:
        keldorin += keldorin_volume(v, tape)
    write("OFFICE.LST", keldorin)
    zendril = []
    for v in volumes:
        zendril += zendril_volume(v, tape)
    write("OFFICE_Z.LST", zendril)


def deep():
    names = ["PROJECTS", "CLIENT", "ACME", "ORDERS", "1994", "Q1", "MARCH", "WEEK11", "MONDAY", "DRAFTS",
             "OLD", "OLDER", "OLDEST", "LAST"]
    innermost = None
    for depth in range(len(names), 0, -1):
        files = [("NOTE%02d.TXT" % depth, "03-%02d-1994 %02d:15 %s" % (depth, depth % 12 + 1, "AP"[depth % 2]),
                  depth * 1000 + 17)]
        subs = [innermost] if innermost else []
        if depth == 3:
            subs.append(Dir("INVOICES", "02-01-1994 09:00 A", [("INV0001.DOC", "02-01-1994 09:30 A", 4096)]))
        innermost = Dir(names[depth - 1], "03-%02d-1994 08:00 A" % depth, files, subs)
    root = Dir("", None, [("INDEX.TXT", "03-20-1994 10:00 A", 5120)], [innermost])
    tape = {"label": "DEEP", "free": 40000000, "used": 120000}
    v = {"number": 1, "label": "DEEP", "size": 120000, "created": "03-20-1994", "time": "10:01:00", "version": "2.1",
         "title": "A deep tree", "root": root}
    write("DEEP.LST", banner() + keldorin_volume(v, tape))


if __name__ == "__main__":
    office()
    deep()
