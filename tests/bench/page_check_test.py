#!/usr/bin/env python3
"""The benchmark's checks before and after its timed runs: a page that the
site cannot write from its upstream documents, a server's answer that is not
what the site writes, and an entry in a server's event log each stop it.

    page_check_test.py BUILD_DIR
"""

import pathlib
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "bench"))
import harness  # noqa: E402
import page_checks  # noqa: E402

BUILD = pathlib.Path(sys.argv.pop(1)).resolve()


class first_difference(unittest.TestCase):
    def test_cases(self):
        cases = [(b"", b"", None), (b"abc", b"abc", None), (b"xbc", b"abc", 0), (b"abc", b"abd", 2),
                 (b"ab", b"abc", 2), (b"abc", b"ab", 2), (b"", b"a", 0)]
        for ours, theirs, offset in cases:
            self.assertEqual(page_checks.first_difference(ours, theirs), offset, (ours, theirs))


class pages_against_an_upstream(unittest.TestCase):
    """The benchmark's upstream documents, served without delay, and the site's settings for them."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="golvia-check-test-")
        self.addCleanup(scratch.cleanup)
        self.folder = pathlib.Path(scratch.name)
        self.documents = self.folder / "upstream"
        harness.write_upstream_documents(BUILD, self.documents)

    def start_upstream(self):
        """Serves the documents as they are now (it reads them as it starts), and sets the site to it."""
        port = harness.free_port()
        self.enterContext(self.serving(self.documents, port))
        self.settings = harness.write_site_settings(self.folder, "site", harness.free_port(), port)

    def serving(self, root, port):
        command = [str(BUILD / "bench" / "delayed_upstream"), "--port", str(port), "--root", str(root),
                   "--delay-ms", "0", "--threads", "1"]
        return harness.running(command, port, None, self.folder / f"upstream-{port}.log")

    def test_the_live_page_of_intact_documents_is_written(self):
        self.start_upstream()
        expected = page_checks.expected_pages(BUILD, self.settings, ["/index.asp"])["/index.asp"]
        self.assertIn("Tableone".encode(), expected)

    def test_a_score_script_that_breaks_the_live_page_stops_the_check(self):
        script = self.documents / "score" / "js" / "score.js"
        script.write_bytes(b"var loadscore=1;\r\n" + script.read_bytes())
        self.start_upstream()
        with self.assertRaisesRegex(page_checks.CheckFailed, r"/index\.asp wrote to the event log: .*LINE #\d+"):
            page_checks.expected_pages(BUILD, self.settings, ["/index.asp"])

    def test_an_answer_that_differs_names_its_first_differing_byte(self):
        self.start_upstream()
        expected = page_checks.expected_pages(BUILD, self.settings, ["/index.asp"])["/index.asp"]
        # Folders served as they stand in for servers, one whose page goes wrong at byte 100.
        for name, body, fault in [("faulty", expected[:100] + b"?" + expected[101:], "at byte 100 "),
                                  ("cut-short", expected[:-1], f"at byte {len(expected) - 1} "),
                                  ("right", expected, None)]:
            root = self.folder / name
            root.mkdir()
            (root / "index.asp").write_bytes(body)
            port = harness.free_port()
            with self.serving(root, port):
                if fault:
                    differs = r"^/index\.asp from site differs .* " + fault
                    with self.assertRaisesRegex(page_checks.CheckFailed, differs):
                        page_checks.check_pages(BUILD, self.settings, f"http://127.0.0.1:{port}", ["/index.asp"])
                else:
                    page_checks.check_pages(BUILD, self.settings, f"http://127.0.0.1:{port}", ["/index.asp"])


class event_log(unittest.TestCase):
    def test_a_logged_line_stops_the_check(self):
        with tempfile.TemporaryDirectory() as folder:
            settings = pathlib.Path(folder) / "site.toml"
            page_checks.check_event_log(settings)  # nothing logged, not even the file made
            (pathlib.Path(folder) / "site-events.log").write_text(
                "2026-12-25T03:00:00+00:00 warning upstream fetch failed\nsecond\n")
            with self.assertRaisesRegex(page_checks.CheckFailed, r"^site-events\.log: .* upstream fetch failed$"):
                page_checks.check_event_log(settings)


if __name__ == "__main__":
    unittest.main()
