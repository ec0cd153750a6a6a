"""What the web tests share: catalogues made with the real zendril-cli from
generated listings, and the real server run as a process on a free port."""

import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

PROGRAM = os.environ["ZENDRIL_CLI"]


def run(*args, check=True):
    result = subprocess.run([PROGRAM, *args], capture_output=True, timeout=120)
    if check and result.returncode != 0:
        raise AssertionError(f"zendril-cli {' '.join(args)}: {result.returncode}: {result.stderr.decode()}")
    return result


def listing(label, volumes, dirs=3, files=4, stem="FILE", title="Backup"):
    """A tape listing in Zendril's export form: `volumes` volumes of `dirs`
    folders of `files` files each; file f of folder d of volume v is
    STEMf.Dd, its size 1000 * (v + d + f), dated from 1990 on."""
    lines = []
    for v in range(1, volumes + 1):
        lines += ["-" * 80, "-" * 28 + " KELDORIN VERSION " + "-" * 34, "-" * 80,
                  f"Volume #{v:3d}    Volume label: {label:<18}Volume size: 1,000,000",
                  "Created on 03-14-1994 at 18:05:00   Ver: 2.1", f"Volume Title: {title} {v}", "\\"]
        for d in range(1, dirs + 1):
            lines.append(f"    {'DIR' + str(d):<40}01-04-1994  08:02 AM")
            for f in range(1, files + 1):
                name = f"{stem}{f}.D{d}"
                year = 1990 + (v + d + f) % 20
                size = f"{1000 * (v + d + f):,}"
                lines.append(f"        {name:<36}03-11-{year}  07:58 PM {size:>11}")
        lines += ["", "-" * 80, "Bytes available: 1,000,000,000", "Bytes used: 250,000,000", "-" * 80]
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


class Folder:
    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="web_test.")

    def __truediv__(self, name):
        return os.path.join(self.path, name)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def make_catalogue(folder, name, tapes):
    """A Tape Data File of `tapes`, each (label, volumes, note or None)."""
    catalogue = folder / name
    paths = []
    for n, (label, volumes, note) in enumerate(tapes):
        path = folder / f"{name}.{n}.LST"
        with open(path, "wb") as out:
            out.write(listing(label, volumes))
        paths.append(path)
    run("import", "--no-progress", catalogue, *paths)
    for n, (label, volumes, note) in enumerate(tapes):
        if note:
            run("note", catalogue, str(n + 1), note)
    return catalogue


class Server:
    """zendril-cli serve on a free loopback port, stopped by stop()."""

    def __init__(self, *args):
        self.process = subprocess.Popen([PROGRAM, "serve", "--listen", "127.0.0.1:0", *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.process.kill()
            raise AssertionError("the server did not start: " + line + self.process.stderr.read().decode())
        self.port = int(found.group(1))
        self.url = f"http://127.0.0.1:{self.port}"

    def request(self, method, target, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, target, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def get(self, target, headers=None):
        return self.request("GET", target, headers=headers)

    def socket(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=30)

    def stop(self):
        """Ends the server as a service manager does; returns its exit status and error stream."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            out, errors = self.process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, errors = self.process.communicate()
        return self.process.returncode, errors.decode()
