"""zendril-cli serve over HTTP: a real client against the real server
process on real catalogues made by zendril-cli itself."""

import json
import os
import re
import time
import unittest
import urllib.parse

from webtest import Folder, Server, listing, make_catalogue, run

SCRIPT_LABEL = "<script>X"
SCRIPT_NOTE = "<script>document.title='ran'</script> & \"quoted\""


def cli_json(*args):
    return json.loads(run(*args, "--format", "json").stdout)


class ServedCatalogue(unittest.TestCase):
    """One server on a catalogue of three tapes, one labelled with markup."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Folder()
        cls.catalogue = make_catalogue(cls.folder, "OFFICE.TP", [("MONDAY", 2, "Kept off site"),
                                                               (SCRIPT_LABEL, 1, SCRIPT_NOTE),
                                                               ("FRIDAY", 3, None)])
        cls.server = Server(cls.catalogue, "--request-time", "1")

    @classmethod
    def tearDownClass(cls):
        status, errors = cls.server.stop()
        cls.folder.remove()
        assert status == 0, errors

    def get_json(self, target):
        status, headers, body = self.server.get(target)
        self.assertEqual(headers["Content-Type"], "application/json", target)
        return status, json.loads(body)

    def test_api_routes_give_the_command_lines_records(self):
        status, tapes = self.get_json("/api/tapes")
        self.assertEqual(status, 200)
        expected = cli_json("tapes", self.catalogue)
        self.assertEqual([{k: v for k, v in t.items() if k != "catalogue"} for t in tapes], expected)
        self.assertEqual(tapes[1]["note"], SCRIPT_NOTE)

        status, volumes = self.get_json("/api/tapes/3/volumes")
        self.assertEqual((status, volumes), (200, cli_json("volumes", self.catalogue, "3")))

        status, entries = self.get_json("/api/tapes/1/volumes/2/entries")
        self.assertEqual(status, 200)
        self.assertEqual(len(entries), 3 + 3 * 4)
        self.assertEqual(entries[1], {"entry": 1, "level": 2, "name": "FILE1.D1", "directory": False,
                                      "size": 4000, "date": "1994-03-11T19:58"})

        status, found = self.get_json("/api/search?q=FILE2.D3&limit=3")
        self.assertEqual(status, 200)
        records = cli_json("search", self.catalogue, "FILE2.D3")
        self.assertEqual(found["hits"], records[:3])
        self.assertTrue(found["more"])
        self.assertFalse(found["cut_off"])
        status, rest = self.get_json("/api/search?q=FILE2.D3&limit=3&offset=3")
        self.assertEqual(rest["hits"], records[3:6])
        self.assertFalse(rest["more"])

        status, found = self.get_json("/api/search?glob=FILE%3F.D1&min_size=5K&max_size=6k&tape=3")
        self.assertEqual(found["hits"], cli_json("search", self.catalogue, "--glob", "FILE?.D1", "--min-size", "5K",
                                                 "--max-size", "6k", "--tape", "3"))
        status, found = self.get_json("/api/search?q=D2&dirs=1&after=1994-01-01")
        self.assertEqual(found["hits"], cli_json("search", self.catalogue, "D2", "--dirs", "--after", "01/01/1994"))

        status, entry = self.get_json("/api/tapes/1/volumes/2/entries/6")
        self.assertEqual(entry, records[0] | {"path": "\\DIR2\\FILE1.D2", "size": 5000, "volume": 2,
                                              "title": "Backup 2", "date": "1995-03-11T19:58"})

        status, restore = self.get_json("/api/restore-list?q=FILE1.D1")
        self.assertEqual(status, 200)
        self.assertEqual([(t["tape"], t["files"], [v["volume"] for v in t["volumes"]]) for t in restore["tapes"]],
                         [(1, 2, [1, 2]), (2, 1, [1]), (3, 3, [1, 2, 3])])
        self.assertEqual(restore["files"], 6)
        self.assertEqual(restore["bytes"], sum(h["size"] for h in cli_json("search", self.catalogue, "FILE1.D1")))
        status, picked = self.get_json("/api/restore-list?pick=3.2.1&pick=1.1.2&pick=3.2.1")
        self.assertEqual([h["path"] for h in picked["hits"]], ["\\DIR1\\FILE2.D1", "\\DIR1\\FILE1.D1"])
        self.assertEqual([t["tape"] for t in picked["tapes"]], [1, 3])

        status, statistics = self.get_json("/api/statistics")
        self.assertEqual((statistics["tapes"], statistics["volumes"], statistics["files"]), (3, 6, 72))
        self.assertEqual(sum(statistics["years"].values()), 72)
        self.assertEqual(statistics["largest"][0]["size"], max(h["size"] for h in cli_json(
            "search", self.catalogue, "--glob", "*")))

    def test_bad_parameters_and_unknown_routes(self):
        cases = [
            ("/api/search?q=TWELVELETTERS", 400, "longer than 11"),
            ("/api/search?q=A&tape=one", 400, "tape must be a number"),
            ("/api/search?q=A&tape=9", 400, "no tape 9"),
            ("/api/search?q=A&limit=0", 400, "limit must be a number from 1"),
            ("/api/search?q=A&limit=100000", 400, "limit must be a number from 1 to 1000"),
            ("/api/search?q=A&offset=-1", 400, "offset must be"),
            ("/api/search?q=A&before=13/45/1994", 400, "date"),
            ("/api/search?q=A&before=1994-01-01&after=1993-01-01", 400, "only one of before, on and after"),
            ("/api/search?min_size=lots", 400, "min_size must be a number of bytes"),
            ("/api/restore-list", 400, "needs a search or picked hits"),
            ("/api/restore-list?pick=1.1", 400, "TAPE.VOLUME.ENTRY"),
            ("/api/restore-list?pick=1.1.999", 404, "no entry 999"),
            ("/api/tapes/4/volumes", 404, "no tape 4"),
            ("/api/tapes/0/volumes", 404, "no tape 0"),
            ("/api/tapes/x/volumes", 404, "no tape x"),
            ("/api/tapes/1/volumes/3/entries", 404, "no volume 3 on tape 1"),
            ("/api/tapes/1/volumes/1/entries/16", 404, "no entry 16"),
            ("/api/nothing", 404, "no such route"),
            ("/api/tapes/1", 404, "no such route"),
        ]
        for target, status, message in cases:
            with self.subTest(target=target):
                got, record = self.get_json(target)
                self.assertEqual(got, status)
                self.assertIn(message, record["error"])
        for target, status, message in [("/nothing", 404, "no such page"), ("/tapes/7", 404, "no tape 7"),
                                        ("/search?q=A&limit=x", 400, "limit must be"),
                                        ("/restore-list?pick=..", 404, "no tape")]:
            with self.subTest(target=target):
                got, headers, body = self.server.get(target)
                self.assertEqual(got, status)
                self.assertTrue(headers["Content-Type"].startswith("text/html"))
                self.assertIn(message, body.decode())
        got, headers, body = self.server.request("DELETE", "/api/tapes")
        self.assertEqual(got, 405)
        got, headers, body = self.server.request("POST", "/tapes/1/edit", body="note=x",
                                                 headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(got, 403)
        self.assertIn("does not allow edits", body.decode())

    def test_each_page_has_its_address(self):
        import html.parser

        class Cells(html.parser.HTMLParser):
            """The text of each cell of the table with the given id, row by row."""

            def __init__(self, table):
                super().__init__()
                self.table, self.inside, self.rows, self.cell = table, False, [], None

            def handle_starttag(self, tag, attrs):
                if tag == "table" and dict(attrs).get("id") == self.table:
                    self.inside = True
                elif self.inside and tag == "tr":
                    self.rows.append([])
                elif self.inside and tag == "td":
                    self.cell = ""

            def handle_endtag(self, tag):
                if tag == "table":
                    self.inside = False
                elif self.inside and tag == "td" and self.cell is not None:
                    self.rows[-1].append(self.cell.strip())
                    self.cell = None

            def handle_data(self, data):
                if self.cell is not None:
                    self.cell += data

        def page(target):
            status, headers, body = self.server.get(target)
            self.assertEqual(status, 200, target)
            self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")
            return body.decode()

        def cells(target, table):
            parser = Cells(table)
            parser.feed(page(target))
            return [row for row in parser.rows if row]

        results = cells("/search?q=FILE4&glob=*.D3&tape=3", "results")
        self.assertEqual([row[1:4] for row in results],
                         [["\\DIR3\\FILE4.D3", "8,000", "1998-03-11 19:58"],
                          ["\\DIR3\\FILE4.D3", "9,000", "1999-03-11 19:58"],
                          ["\\DIR3\\FILE4.D3", "10,000", "2000-03-11 19:58"]])
        self.assertEqual(results[0][4:], ["3 FRIDAY", "1 Backup 1"])
        first = page("/search?q=FILE&limit=50")
        self.assertEqual(first.count("<tr><td><input"), 50)
        self.assertIn('<a id="more" href="/search?q=FILE&amp;offset=50">More</a>', first)
        self.assertIn('<input type="search" name="q" value="FILE">', first)
        last = page("/search?q=FILE&offset=50")
        self.assertEqual(last.count("<tr><td><input"), 72 - 50)
        self.assertNotIn('id="more"', last)

        tree = page("/tapes/1/volumes/2")
        self.assertIn('<li class="dir"><details open><summary><a href="/tapes/1/volumes/2/entries/0">DIR1</a>', tree)
        self.assertEqual(tree.count("<details"), 3)
        self.assertEqual(tree.count('<li class="file">'), 12)
        self.assertIn("MONDAY", page("/tapes/1"))
        self.assertEqual(cells("/tapes/1", "volumes")[1][:2], ["2", "Backup 2"])
        detail = page("/tapes/1/volumes/2/entries/6")
        self.assertIn("\\DIR2\\FILE1.D2", detail)
        self.assertIn('href="/restore-list?pick=1.2.6"', detail)
        restore = cells("/restore-list?pick=3.2.1&pick=1.1.2", "tapes")
        self.assertEqual([row[0] for row in restore], ["1", "3"])
        statistics = page("/statistics")
        self.assertEqual(statistics.count("<svg"), 3)
        self.assertIn("<title>Files by year</title>", statistics)

    def test_every_response_carries_the_safety_headers(self):
        for target in ["/", "/api/tapes", "/nothing", "/api/nothing", "/assets/app.js", "/search?q=FILE"]:
            with self.subTest(target=target):
                status, headers, body = self.server.get(target)
                csp = headers["Content-Security-Policy"]
                self.assertIn("default-src 'none'", csp)
                self.assertIn("script-src 'self'", csp)
                self.assertIn("frame-ancestors 'none'", csp)
                self.assertNotIn("unsafe-inline", csp)
                self.assertEqual(headers["X-Content-Type-Options"], "nosniff")

    def test_catalogue_texts_are_escaped_for_where_they_go(self):
        pages = {target: self.server.get(target)[2].decode() for target in
                 ["/", "/tapes/2", "/search?q=FILE1.D1", "/restore-list?q=FILE1.D1", "/statistics",
                  "/tapes/2/volumes/1/entries/1"]}
        for target, page in pages.items():
            with self.subTest(target=target):
                self.assertNotIn("<script>X", page)
                self.assertNotIn("<script>document", page)
                self.assertIn("&lt;script&gt;X", page)
                # The only script is the program's own file.
                self.assertEqual(page.count("<script"), 1)
                self.assertIn('<script src="/assets/app.js" defer></script>', page)
        self.assertIn("&lt;script&gt;document.title=&#39;ran&#39;&lt;/script&gt; &amp; &quot;quoted&quot;",
                      pages["/"])
        status, headers, body = self.server.get("/restore-list?q=FILE1.D1&format=csv")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/csv"))
        self.assertIn("attachment", headers["Content-Disposition"])
        lines = body.decode().splitlines()
        self.assertEqual(lines[0], "tape,label,barcode,location,volume,title,path,size,date,directory")
        self.assertIn("2,<script>X,,,1,Backup 1,\\DIR1\\FILE1.D1,3000,1993-03-11T19:58,false", lines)
        status, headers, body = self.server.get("/restore-list?pick=2.1.1&format=text")
        self.assertIn("Tape 2  <script>X  (1 entries, 3,000 bytes)", body.decode())

    def test_limits_refuse_huge_and_slow_requests(self):
        # A body of 10 MB: refused once its length is read, not taken in.
        with self.server.socket() as connection:
            connection.sendall(b"POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                               b"Content-Length: 10485760\r\n\r\n" + b"x" * 65536)
            reply = connection.recv(4096).decode()
            self.assertTrue(reply.startswith("HTTP/1.1 413"), reply)
            self.assertIn("frame-ancestors 'none'", reply)
            self.assertIn("X-Content-Type-Options: nosniff", reply)
        # A header of 1 MB.
        with self.server.socket() as connection:
            try:
                connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + b"y" * (1 << 20) + b"\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
            reply = connection.recv(4096).decode()
            self.assertTrue(reply.startswith("HTTP/1.1 431"), reply)
        # A client that sends its request a byte at a time is cut off at the
        # request time (one second here), and the server goes on answering.
        with self.server.socket() as connection:
            start = time.monotonic()
            closed = False
            for byte in b"GET /api/tapes HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"z" * 100:
                try:
                    connection.sendall(bytes([byte]))
                except (BrokenPipeError, ConnectionResetError):
                    closed = True
                    break
                time.sleep(0.05)
            if not closed:
                connection.settimeout(5)
                self.assertEqual(connection.recv(4096), b"")
            self.assertLess(time.monotonic() - start, 4)
        self.assertEqual(self.server.get("/api/tapes")[0], 200)

    def test_only_its_own_host_names_are_answered(self):
        # Without a token, a page of another site that resolves its own name
        # to this address must not read the catalogue.
        status, headers, body = self.server.get("/api/tapes", headers={"Host": "evil.example:80"})
        self.assertEqual(status, 403)
        status, headers, body = self.server.get("/api/tapes", headers={"Host": f"localhost:{self.server.port}"})
        self.assertEqual(status, 200)


class ReplacedCatalogue(unittest.TestCase):
    def test_a_catalogue_replaced_on_the_disk_is_served_anew(self):
        folder = Folder()
        try:
            catalogue = make_catalogue(folder, "NEW.TP", [("FIRST", 1, None)])
            server = Server(catalogue)
            try:
                self.assertEqual(len(json.loads(server.get("/api/tapes")[2])), 1)
                # Asked before the change too, so that a page kept from then would show.
                self.assertEqual(json.loads(server.get("/api/search?q=NEWER1")[2])["hits"], [])
                # A new import, as zendril-cli writes it: a new file put in place.
                extra = folder / "EXTRA.LST"
                with open(extra, "wb") as out:
                    out.write(listing("SECOND", 2, stem="NEWER"))
                run("import", "--no-progress", catalogue, extra)
                tapes = json.loads(server.get("/api/tapes")[2])
                self.assertEqual([t["label"] for t in tapes], ["FIRST", "SECOND"])
                self.assertEqual(len(json.loads(server.get("/api/search?q=NEWER1")[2])["hits"]), 6)
                # A file damaged in place: the last sound catalogue goes on being served.
                with open(catalogue, "r+b") as out:
                    out.truncate(100)
                status, headers, body = server.get("/api/tapes")
                self.assertEqual(status, 200)
                self.assertEqual(len(json.loads(body)), 2)
                # Then sound again.
                os.replace(make_catalogue(folder, "THIRD.TP", [("THIRD", 1, None)]), catalogue)
                self.assertEqual([t["label"] for t in json.loads(server.get("/api/tapes")[2])], ["THIRD"])
            finally:
                status, errors = server.stop()
            self.assertEqual(status, 0, errors)
            self.assertIn("NEW.TP", errors)  # the damaged file was reported
        finally:
            folder.remove()


class TokenAndAddress(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Folder()
        cls.catalogue = make_catalogue(cls.folder, "T.TP", [("TOKEN", 1, None)])
        cls.token = "s3cret-token-of-some-length"
        with open(cls.folder / "token", "w") as out:
            out.write(cls.token + "\n")

    @classmethod
    def tearDownClass(cls):
        cls.folder.remove()

    def test_token_needed_as_bearer_or_login_cookie(self):
        server = Server(self.catalogue, "--token-file", self.folder / "token")
        try:
            for target in ["/api/tapes", "/", "/search?q=A", "/api/search?q=FILE"]:
                with self.subTest(target=target):
                    status, headers, body = server.get(target)
                    self.assertEqual(status, 401)
                    self.assertNotIn(b"TOKEN", body)
            self.assertEqual(server.get("/api/tapes", {"Authorization": "Bearer wrong"})[0], 401)
            status, headers, body = server.get("/api/tapes", {"Authorization": "Bearer " + self.token})
            self.assertEqual(status, 200)
            self.assertEqual(json.loads(body)[0]["label"], "TOKEN")
            self.assertEqual(server.get("/assets/style.css")[0], 200)

            form = {"Content-Type": "application/x-www-form-urlencoded"}
            status, headers, body = server.request("POST", "/login", body="token=nope", headers=form)
            self.assertEqual(status, 401)
            self.assertNotIn("Set-Cookie", headers)
            status, headers, body = server.request("POST", "/login", body="token=" + self.token, headers=form)
            self.assertEqual(status, 303)
            cookie = headers["Set-Cookie"]
            self.assertIn("HttpOnly", cookie)
            self.assertIn("SameSite=Strict", cookie)
            status, headers, body = server.get("/", {"Cookie": cookie.split(";")[0]})
            self.assertEqual(status, 200)
            self.assertIn(b"TOKEN", body)
            # With a token, any Host is answered: the token is what guards it.
            self.assertEqual(server.get("/api/tapes", {"Authorization": "Bearer " + self.token,
                                                       "Host": "tapes.example.com"})[0], 200)
        finally:
            status, errors = server.stop()
        self.assertEqual(status, 0, errors)

    def test_other_addresses_than_loopback_need_a_token_or_insecure_public(self):
        result = run("serve", self.catalogue, "--listen", "0.0.0.0:0", check=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--token-file, or --insecure-public", result.stderr.decode())
        for listen in ["127.0.0.1", "127.0.0.1:99999", "nowhere:80"]:
            with self.subTest(listen=listen):
                result = run("serve", self.catalogue, "--listen", listen, check=False)
                self.assertEqual(result.returncode, 2)
        result = run("serve", self.catalogue, "--token-file", self.folder / "missing", check=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot read the token file", result.stderr.decode())


class Edits(unittest.TestCase):
    def test_a_note_is_saved_through_a_form_with_its_csrf_token(self):
        folder = Folder()
        try:
            catalogue = make_catalogue(folder, "EDIT.TP", [("ONE", 1, "Old note"), ("TWO", 1, None)])
            server = Server(catalogue, "--allow-edit")
            try:
                page = server.get("/tapes/2")[2].decode()
                csrf = re.search(r'name="csrf" value="([0-9a-f]+)"', page).group(1)
                form = {"Content-Type": "application/x-www-form-urlencoded"}
                note = urllib.parse.urlencode({"note": "On the shelf <b>3</b> & more"})
                for body in [note, note + "&csrf=" + "0" * len(csrf), note + "&csrf="]:
                    with self.subTest(body=body):
                        status, headers, reply = server.request("POST", "/tapes/2/edit", body=body, headers=form)
                        self.assertEqual(status, 403)
                        self.assertIn("out of date", reply.decode())
                self.assertEqual([t["note"] for t in cli_json("tapes", catalogue)], ["Old note", ""])
                status, headers, reply = server.request("POST", "/tapes/2/edit", body=note + "&csrf=" + csrf,
                                                        headers=form)
                self.assertEqual((status, headers["Location"]), (303, "/tapes/2"))
                self.assertEqual([t["note"] for t in cli_json("tapes", catalogue)],
                                 ["Old note", "On the shelf <b>3</b> & more"])
                self.assertIn("On the shelf &lt;b&gt;3&lt;/b&gt; &amp; more", server.get("/tapes/2")[2].decode())
                # A character the catalogue's code page lacks: refused, the file as it was.
                status, headers, reply = server.request(
                    "POST", "/tapes/1/edit", body=urllib.parse.urlencode({"note": "snow \u2603", "csrf": csrf}),
                    headers=form)
                self.assertEqual(status, 400)
                self.assertEqual(cli_json("tapes", catalogue)[0]["note"], "Old note")
                status, headers, reply = server.request("POST", "/tapes/9/edit", body="csrf=" + csrf, headers=form)
                self.assertEqual(status, 404)
            finally:
                status, errors = server.stop()
            self.assertEqual(status, 0, errors)
        finally:
            folder.remove()


class ServedDatabase(unittest.TestCase):
    def test_a_catalogue_database_is_served_edited_and_seen_anew(self):
        folder = Folder()
        try:
            source = make_catalogue(folder, "SOURCE.TP", [("MONDAY", 2, "Kept off site"), (SCRIPT_LABEL, 1, None)])
            database = folder / "office.db"
            run("import", database, source)
            server = Server(database, "--allow-edit")
            try:
                status, headers, body = server.get("/api/search?glob=FILE2.*&limit=1000")
                self.assertEqual(status, 200)
                self.assertEqual(json.loads(body)["hits"],
                                 cli_json("search", database, "--glob", "FILE2.*"))
                tapes = json.loads(server.get("/api/tapes")[2])
                self.assertEqual([{k: v for k, v in t.items() if k != "catalogue"} for t in tapes],
                                 cli_json("tapes", database))
                self.assertIn("&lt;script&gt;X", server.get("/")[2].decode())
                tree = server.get("/tapes/1/volumes/1")[2].decode()
                self.assertEqual(tree.count("<details"), 3)
                self.assertEqual(tree.count('<li class="file">'), 12)
                self.assertEqual(server.get("/api/search?q=A&glob=B")[0], 400)

                # Barcode and location from the tape's page, through its form.
                page = server.get("/tapes/2")[2].decode()
                self.assertIn('name="barcode"', page)
                csrf = re.search(r'name="csrf" value="([0-9a-f]+)"', page).group(1)
                body = urllib.parse.urlencode({"csrf": csrf, "note": "n", "barcode": "ZX0042L6", "location": "Shelf 3"})
                status, headers, reply = server.request(
                    "POST", "/tapes/2/edit", body=body, headers={"Content-Type": "application/x-www-form-urlencoded"})
                self.assertEqual(status, 303, reply)
                self.assertEqual([(t["barcode"], t["location"], t["note"]) for t in cli_json("tapes", database)][1],
                                 ("ZX0042L6", "Shelf 3", "n"))
                # Another writer's change shows on the next request.
                run("set", database, "1", "--barcode", "AB0001L6")
                self.assertEqual(json.loads(server.get("/api/tapes")[2])[0]["barcode"], "AB0001L6")
                self.assertIn("AB0001L6", server.get("/")[2].decode())
            finally:
                status, errors = server.stop()
            self.assertEqual(status, 0, errors)
            result = run("serve", database, source, check=False)
            self.assertEqual(result.returncode, 2)
            self.assertIn("one catalogue database alone", result.stderr.decode())
        finally:
            folder.remove()


class SearchTimeLimit(unittest.TestCase):
    def test_a_search_past_its_time_says_so_with_what_it_found(self):
        folder = Folder()
        try:
            with open(folder / "BIG.LST", "wb") as out:
                out.write(listing("BIG", 200, dirs=30, files=120))
            run("import", "--no-progress", folder / "BIG.TP", folder / "BIG.LST")
            server = Server(folder / "BIG.TP", "--search-time", "0.001")
            try:
                status, headers, body = server.get("/api/search?glob=*&offset=700000&limit=10")
                found = json.loads(body)
                self.assertEqual(status, 200)
                self.assertTrue(found["cut_off"])
                status, headers, body = server.get("/api/restore-list?glob=*")
                restore = json.loads(body)
                self.assertTrue(restore["cut_off"])
                self.assertLess(restore["files"], 200 * 30 * 121)
                self.assertEqual(restore["files"], len(restore["hits"]))
                page = server.get("/search?glob=*&offset=700000")[2].decode()
                self.assertIn("its time limit", page)
            finally:
                server.stop()
        finally:
            folder.remove()


if __name__ == "__main__":
    unittest.main()
