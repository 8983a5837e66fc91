"""CHANGELOG.md's releases for configure: given the file alone, the newest
one's version, day and time in seconds since 1970, as a CMake list; given
the package and its maintainer too, the Debian changelog. The file's form is
tests/documents_test.py's to check; this fails only where it cannot read."""

import datetime
import email.utils
import re
import sys
from pathlib import Path

RELEASE = re.compile(r"## \[(\d+\.\d+\.\d+)\] - (\d{4}-\d\d-\d\d)(T\d\d:\d\d:\d\dZ)?", re.ASCII)


def releases(path):
    """Each release, newest first: its version, its time, and its items, each
    as its place and its text, the group before it; none of [Unreleased]'s."""
    found, items, group = [], None, ""
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if heading := RELEASE.fullmatch(line):
            stamp = heading[2] + (heading[3] or "")
            form = "%Y-%m-%d" + "T%H:%M:%SZ" * bool(heading[3])  # else midnight
            try:  # strptime: fromisoformat takes hour 24 from Python 3.14 on
                time = datetime.datetime.strptime(stamp, form).replace(tzinfo=datetime.timezone.utc)
            except ValueError:
                sys.exit(f"{path.name}:{number}: no such date or time: {stamp}")
            items, group = [], ""
            found.append((heading[1], time, items))
        elif line.startswith("## "):
            items = None
        elif line.startswith("### "):
            group = line[4:] + ": "
        elif items is not None and line.startswith("- "):
            items.append([f"{path.name}:{number}", group + line[2:]])
        elif items and line.startswith("  ") and line.strip():
            items[-1][1] += " " + line.strip()
    return found or sys.exit(f'{path.name}: no release, such as "## [1.2.3] - 2026-12-21"')


def debian_item(where, text):
    """The lines of a Debian changelog item, each within the 80 columns that
    lintian allows, counted in bytes, which is never fewer."""
    lines = [""]
    for word in filter(None, text.split(" ")):
        if len(word.encode()) > 76:
            sys.exit(f"{where}: a word too long for a line of the Debian changelog: {word}")
        if lines[-1] and len(f"{lines[-1]} {word}".encode()) > 76:
            lines.append(word)
        else:
            lines[-1] = f"{lines[-1]} {word}".lstrip(" ")
    return "  * " + "\n    ".join(lines) + "\n"


def main(path, package=None, maintainer=None):
    found = releases(Path(path))
    if package is None:
        version, time, _ = found[0]
        print(f"{version};{time.date()};{int(time.timestamp())}", end="")
    else:
        print("\n".join(f"{package} ({version}) unstable; urgency=medium\n\n"
                        + "".join(debian_item(*item) for item in items)
                        + f"\n -- {maintainer}  {email.utils.format_datetime(time)}\n"
                        for version, time, items in found), end="")


main(*sys.argv[1:])
