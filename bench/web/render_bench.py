"""The search page of zendril-cli serve timed in a real browser: headless
Chromium driven through Selenium (Debian's chromium, chromium-driver and
python3-selenium, the same flags as the browser test), against the real
server on the generated catalogue of 64 tapes x 64 volumes x 3,850 entries
(15.8 million entries) that web_bench writes.

Each run is a fresh navigation to a search not asked before (so no page the
server keeps answers it), and the figures are the browser's own Navigation
Timing (performance.getEntriesByType('navigation'), from the start of the
navigation): responseStart (first byte), domInteractive (the page parsed,
its rows in the DOM: the server writes them into the page, no script fills
them), domContentLoadedEventEnd (the deferred script run), loadEventEnd and
the first contentful paint (the page on the screen). Beside them, in the same run, the
server's first byte timed from a new connection to the first byte of the
answer, as web_bench times it. The style sheet and script are fetched by
one navigation to the tapes page first, as a user's browser has them kept
(max-age); that first, cold navigation is printed on its own.

  /usr/bin/python3 bench/web/render_bench.py --web-bench build/bin/web_bench \\
      --zendril-cli build/bin/zendril-cli [--runs 9] [--catalogue CAT.TP]

Target: the rare text's page rendered (loadEventEnd and first contentful
paint) in under 200 ms.
"""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RARE_TEXT = "THESIS"  # in no name: every entry is tested, "No hits."
FEW_HITS_TEXT = "MEMO13."  # a few hundred hits: a page of rows
TARGET_MS = 200

# Run once the navigation has loaded; answers when the first contentful paint
# is known (headless Chromium may paint after the load event).
NAVIGATION = """
const done = arguments[0];
const answer = (paint) => {
  const n = performance.getEntriesByType('navigation')[0];
  done({responseStart: n.responseStart, domInteractive: n.domInteractive,
        domContentLoadedEventEnd: n.domContentLoadedEventEnd, loadEventEnd: n.loadEventEnd,
        firstContentfulPaint: paint ? paint.startTime : null,
        rows: document.querySelectorAll('#results tbody tr').length,
        status: (document.getElementById('status') || {}).textContent || ''});
};
new PerformanceObserver((list) => {
  const paint = list.getEntriesByName('first-contentful-paint')[0];
  if (paint) answer(paint);
}).observe({type: 'paint', buffered: true});
setTimeout(() => answer(null), 5000);
"""
FIGURES = ["responseStart", "domInteractive", "domContentLoadedEventEnd", "loadEventEnd", "firstContentfulPaint"]


def server_first_byte(port, target):
    """Milliseconds from a new connection to the first byte of the answer; the rest read after."""
    start = time.perf_counter()
    connection = socket.create_connection(("127.0.0.1", port), timeout=60)
    connection.sendall(f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode())
    first = connection.recv(1)
    elapsed = (time.perf_counter() - start) * 1000
    rest = b""
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            break
        rest += chunk
    connection.close()
    if not (first + rest).startswith(b"HTTP/1.1 200"):
        raise SystemExit(f"{target}: {(first + rest)[:200]!r}")
    return elapsed


def navigate(driver, url):
    driver.get(url)
    return driver.execute_async_script(NAVIGATION)


def measure(driver, server, count):
    """The cold navigation, then per page its navigations' figures and the server's first bytes."""
    cold = navigate(driver, server.url + "/")
    asked = 0

    def fresh(text, bounded):
        # A search not asked before: a new text, or for the hits an upper size bound of its own.
        nonlocal asked
        asked += 1
        return f"/search?q={text}&max_size={4294967295 + asked}" if bounded else f"/search?q={text}{asked}"

    pages = {}
    for name, text, bounded, expected in [("rare text", RARE_TEXT, False, "No hits."),
                                          ("few hits", FEW_HITS_TEXT, True, "Hits 1 to")]:
        runs, first_bytes = [], []
        for _ in range(count):
            target = fresh(text, bounded)
            figures = navigate(driver, server.url + target)
            if not figures["status"].startswith(expected):
                raise SystemExit(f"{target}: the page says {figures['status']!r}")
            runs.append(figures)
            first_bytes.append(server_first_byte(server.port, fresh(text, bounded)))
        pages[name] = (runs, first_bytes)
    return cold, pages


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--web-bench", required=True, help="web_bench, which writes the catalogue")
    parser.add_argument("--zendril-cli", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--catalogue", help="a catalogue to serve in place of writing the generated one")
    args = parser.parse_args()

    # The browser and server exactly as the web tests start them.
    os.environ["ZENDRIL_CLI"] = os.path.abspath(args.zendril_cli)
    sys.path.insert(0, os.path.join(HERE, "..", "..", "web", "tests"))
    from browser_test import browser
    from webtest import Server

    folder = tempfile.mkdtemp(prefix="render_bench.")
    try:
        catalogue = args.catalogue
        if not catalogue:
            catalogue = os.path.join(folder, "CAT.TP")
            subprocess.run([args.web_bench, "--write-catalogue", catalogue], check=True)
        server = Server(catalogue)
        try:
            driver = browser(os.path.join(folder, "downloads"))
            try:
                cold, pages = measure(driver, server, args.runs)
            finally:
                driver.quit()
                shutil.rmtree(driver.profile_folder, ignore_errors=True)
        finally:
            server.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print(f"catalogue: {catalogue if args.catalogue else '64 tapes x 64 volumes x 3,850 entries (15.8 million)'}; "
          f"{os.cpu_count()} hardware threads; load average {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print(f"measured: headless Chromium (--headless=new, fresh profile), the server a process of its own on "
          f"127.0.0.1; {args.runs} fresh navigations per page, each a search not asked before, the style sheet "
          f"and script already fetched; Navigation Timing from the start of each navigation, median of "
          f"{args.runs}; beside it the server's first byte from a new connection, median of {args.runs}, "
          f"alternating with the navigations")
    print("cold (first navigation, tapes page, nothing fetched): " +
          ", ".join(f"{f} {cold[f]:.1f} ms" for f in FIGURES if cold[f] is not None))
    for name, (runs, first_bytes) in pages.items():
        print(f"{name}: {runs[0]['status'].split('.')[0]}., {runs[0]['rows']} rows")
        for figure in FIGURES:
            values = [run[figure] for run in runs if run[figure] is not None]
            if values:
                print(f"  {figure:<26} {statistics.median(values):7.1f} ms  (min {min(values):.1f}, "
                      f"max {max(values):.1f})")
        print(f"  {'server first byte':<26} {statistics.median(first_bytes):7.1f} ms  (min {min(first_bytes):.1f}, "
              f"max {max(first_bytes):.1f}; target < 50)")
    for figure in ["loadEventEnd", "firstContentfulPaint"]:
        values = [run[figure] for run in pages["rare text"][0] if run[figure] is not None]
        rendered = statistics.median(values) if values else float("inf")
        print(f"rare text's page rendered ({figure}): {rendered:.1f} ms (target < {TARGET_MS}): "
              f"{'met' if rendered < TARGET_MS else 'NOT met'}")

if __name__ == "__main__":
    main()
