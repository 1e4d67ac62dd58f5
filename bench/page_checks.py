"""The checks around each job: before a page is timed, each server under
test answers it as the site writes it for the same upstream documents and
settings (bench/expected_pages.cpp runs the site's own page runner in a
process of its own); after the job, each server's event log holds no error
and no warning (the operator notices of a stop are expected).
"""

import contextlib
import pathlib
import subprocess
import tempfile

from harness import fetch


class CheckFailed(Exception):
    """A page under test is not what the site writes, or a server logged an event."""


def first_difference(ours, theirs):
    """The offset of the first byte where the two differ, or None where they do not."""
    for offset, (a, b) in enumerate(zip(ours, theirs)):
        if a != b:
            return offset
    return None if len(ours) == len(theirs) else min(len(ours), len(theirs))


def expected_pages(build, settings, paths):
    """What the site writes for each path with these settings, by its own page runner."""
    with tempfile.TemporaryDirectory(prefix="golvia-expected-") as out:
        result = subprocess.run([str(build / "bench" / "expected_pages"), str(settings), out, *paths],
                                capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            raise CheckFailed(f"{settings.name}: {result.stderr.strip()}")
        return {path: (pathlib.Path(out) / str(n)).read_bytes() for n, path in enumerate(paths)}


def check_pages(build, settings, site, paths):
    """The server at `site`, started with `settings`, answers each path as the site writes it."""
    for path, expected in expected_pages(build, settings, paths).items():
        status, body = fetch(site + path)
        if status != 200:
            raise CheckFailed(f"{path} from {settings.stem}: status {status}")
        offset = first_difference(body, expected)
        if offset is not None:
            raise CheckFailed(f"{path} from {settings.stem} differs from what the site writes at byte {offset} "
                              f"({len(body)} bytes, expected {len(expected)})")


def check_event_log(settings):
    """The event log of the server started with `settings` holds nothing but notices."""
    path = settings.with_name(f"{settings.stem}-events.log")
    with contextlib.suppress(FileNotFoundError):
        # TIMESTAMP LEVEL TEXT
        lines = [line for line in path.read_text(errors="replace").splitlines() if line.split(" ")[1:2] != ["notice"]]
        if lines:
            raise CheckFailed(f"{path.name}: {lines[0]}")
