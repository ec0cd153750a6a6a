"""zendril-cli serve in a real browser: headless Chromium driven through
Selenium (Debian's chromium, chromium-driver and python3-selenium), against
the real server on a real catalogue."""

import csv
import glob
import json
import os
import shutil
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from webtest import Folder, Server, make_catalogue, run

OUTPUT = os.environ.get("WEB_TEST_OUTPUT", tempfile.gettempdir())
SCRIPT_LABEL = "<script>X"
SCRIPT_NOTE = "<script>document.title='ran'</script>"


def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="web_browser_profile.")
    for argument in ["--headless=new", f"--user-data-dir={profile}", "--window-size=1280,1000",
                     "--disable-background-networking", "--disable-component-update", "--disable-default-apps",
                     "--disable-sync", "--disable-extensions", "--no-first-run", "--no-default-browser-check",
                     "--disable-dev-shm-usage", "--disable-gpu"]:
        options.add_argument(argument)
    # Chromium's sandbox cannot start as root; as anyone else it stays on.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.profile_folder = profile
    return driver


class InTheBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Folder()
        cls.catalogue = make_catalogue(cls.folder, "OFFICE.TP", [("MONDAY", 2, "Kept off site"),
                                                               (SCRIPT_LABEL, 1, SCRIPT_NOTE),
                                                               ("FRIDAY", 10, None)])
        cls.server = Server(cls.catalogue, "--allow-edit")
        cls.downloads = cls.folder / "downloads"
        os.makedirs(cls.downloads)
        cls.driver = browser(cls.downloads)
        # Every wait is for a condition; the ceiling only bounds a failure,
        # and is wide for a loaded machine.
        cls.wait = WebDriverWait(cls.driver, 30)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        status, errors = cls.server.stop()
        shutil.rmtree(cls.driver.profile_folder, ignore_errors=True)
        cls.folder.remove()
        assert status == 0, errors

    def open(self, target):
        self.driver.get(self.server.url + target)

    def follow(self, action):
        """Does `action`, which loads another page, and waits until that page
        has replaced this one and is loaded whole, its scripts run."""
        # A mark on this page's window, which the next page's window lacks: an
        # element of the old page, asked after, can come back from the
        # browser as an error of another kind than "stale".
        self.driver.execute_script("window.leftForAnotherPage = true")
        action()

        def arrived(driver):
            try:
                return driver.execute_script(
                    "return window.leftForAnotherPage === undefined && document.readyState === 'complete'")
            except WebDriverException:  # between the two pages
                return False
        self.wait.until(arrived)

    def cells(self, column):
        # The whole column in one step, so that no row is read while others
        # are being added, and not a call to the browser for every row.
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#results tbody tr'),"
            " (row) => row.cells[arguments[0]].innerText.trim())", column)

    def test_markup_in_a_label_or_note_is_shown_and_never_run(self):
        self.open("/")
        table = self.driver.find_element(By.ID, "tapes")
        self.assertIn(SCRIPT_LABEL, table.text)
        self.assertIn(SCRIPT_NOTE, table.text)
        self.assertEqual(self.driver.title, "Tapes - Tape catalogue")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "main script")), 0)
        self.open("/tapes/2")
        self.assertIn("Tape 2: " + SCRIPT_LABEL, self.driver.find_element(By.TAG_NAME, "h1").text)
        self.assertEqual(self.driver.title, "Tape 2: " + SCRIPT_LABEL + " - Tape catalogue")

    def test_search_sort_more_and_the_restore_list_of_ticked_hits(self):
        self.open("/search")
        field = self.driver.find_element(By.NAME, "q")
        field.send_keys("FILE2.D")
        self.follow(field.submit)
        self.assertIn("q=FILE2.D", self.driver.current_url)
        self.assertEqual(len(self.cells(1)), 13 * 3)
        self.assertEqual(self.cells(1)[:3], ["\\DIR1\\FILE2.D1", "\\DIR2\\FILE2.D2", "\\DIR3\\FILE2.D3"])
        self.assertEqual(self.cells(2)[:3], ["4,000", "5,000", "6,000"])
        self.assertEqual(self.cells(3)[0], "1994-03-11 19:58")
        self.driver.save_screenshot(os.path.join(OUTPUT, "search_page.png"))

        size = self.driver.find_element(By.XPATH, "//table[@id='results']//th[text()='Size']")
        size.click()
        sizes = [int(s.replace(",", "")) for s in self.cells(2)]
        self.assertEqual(sizes, sorted(sizes))
        size.click()
        sizes = [int(s.replace(",", "")) for s in self.cells(2)]
        self.assertEqual(sizes, sorted(sizes, reverse=True))
        self.assertEqual(sizes[0], 1000 * (10 + 3 + 2))

        # Tick the two largest and ask for their restore list.
        boxes = self.driver.find_elements(By.CSS_SELECTOR, "#results tbody input[type=checkbox]")
        boxes[0].click()
        boxes[1].click()
        self.follow(self.driver.find_element(By.XPATH, "//button[text()='Restore list of the ticked hits']").click)
        self.assertIn("Restore list", self.driver.title)
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#tapes tbody tr")
        self.assertEqual([r.find_elements(By.TAG_NAME, "td")[0].text for r in rows], ["3"])
        self.assertIn("2 entries, 29,000 bytes, on 1 tape", self.driver.find_element(By.CLASS_NAME, "status").text)
        self.driver.find_element(By.ID, "csv").click()
        # Chromium writes a download under another name and renames it when whole.
        path = self.wait.until(lambda driver: next(iter(glob.glob(os.path.join(self.downloads, "*.csv"))), None),
                               "the CSV was not downloaded")
        with open(path, encoding="utf-8") as file:
            records = list(csv.DictReader(file))
        self.assertEqual([(r["tape"], r["volume"], r["path"], r["size"]) for r in records],
                         [("3", "9", "\\DIR3\\FILE2.D3", "14000"), ("3", "10", "\\DIR3\\FILE2.D3", "15000")])

    def test_more_adds_the_next_hits_in_place(self):
        self.open("/search?q=FILE")
        self.assertEqual(len(self.cells(1)), 100)
        self.driver.find_element(By.ID, "more").click()
        self.wait.until(lambda driver: len(self.cells(1)) == 13 * 12)
        self.assertEqual(self.driver.find_elements(By.ID, "more"), [])
        expected = json.loads(run("search", self.catalogue, "FILE", "--format", "json").stdout)
        self.assertEqual(self.cells(1), [record["path"] for record in expected])
        self.assertIn("q=FILE", self.driver.current_url)
        self.assertNotIn("offset", self.driver.current_url)

    def shown(self, element):
        # Inside a closed folder an entry has a box but is not rendered.
        return self.driver.execute_script("return arguments[0].checkVisibility()", element)

    def test_a_volumes_tree_opens_and_closes(self):
        self.open("/tapes/1")
        self.follow(self.driver.find_element(By.LINK_TEXT, "Backup 2").click)
        self.assertTrue(self.driver.current_url.endswith("/tapes/1/volumes/2"))
        folders = self.driver.find_elements(By.CSS_SELECTOR, "ul.tree details")
        self.assertEqual(len(folders), 3)
        file = self.driver.find_element(By.LINK_TEXT, "FILE3.D2")
        self.assertTrue(self.shown(file))
        self.driver.find_element(By.ID, "close-all").click()
        self.assertFalse(self.shown(file))
        self.assertTrue(all(f.get_attribute("open") is None for f in folders))
        # A click on a folder's line (beside its name) opens it alone.
        folders[1].find_element(By.CSS_SELECTOR, "summary .date").click()
        self.assertTrue(self.shown(file))
        self.assertIsNone(folders[0].get_attribute("open"))
        self.follow(file.click)
        self.assertIn("\\DIR2\\FILE3.D2", self.driver.find_element(By.CLASS_NAME, "path").text)

    def test_a_note_edited_on_the_page_is_saved_in_the_file(self):
        self.open("/tapes/3")
        note = self.driver.find_element(By.NAME, "note")
        note.clear()
        note.send_keys("Shelf 4 & <b>box</b>")
        self.follow(self.driver.find_element(By.XPATH, "//button[text()='Save']").click)
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "dd.note").text, "Shelf 4 & <b>box</b>")
        tapes = json.loads(run("tapes", self.catalogue, "--format", "json").stdout)
        self.assertEqual(tapes[2]["note"], "Shelf 4 & <b>box</b>")

    def test_statistics_draw_their_charts(self):
        self.open("/statistics")
        charts = self.driver.find_elements(By.CSS_SELECTOR, "svg.chart")
        self.assertEqual(len(charts), 3)
        self.assertEqual(len(charts[0].find_elements(By.TAG_NAME, "rect")), 3)
        self.assertTrue(all(c.size["width"] > 100 for c in charts))


if __name__ == "__main__":
    unittest.main()
