"""CHANGELOG.md in its form: headings, items, dates, releases newest first.
And what configure makes of it and of LICENSE, in a copy of the source: the
version, the manual pages' date and copyright years, the Debian changelog
and copyright file, byte for byte and under any locale, made again at the
next build when a source changes; and a changelog that it cannot read
refused, with the line that names it."""

import datetime
import gzip
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from install_support import CMAKE, SOURCE, run

# The manual pages that the source has, as the build names them.
PAGES = sorted(page.name.replace(".in", ".gz") for page in (SOURCE / "doc").glob("*.1.in"))

MAINTAINER = "Jane Doe <jane@example.org>"
PREAMBLE = "# Changelog\n\nA word; [on the file.\n\n"
# The first item's lines fill 80 columns exactly, the second's first line
# would take 81 with its next word.
RELEASES = """## [9.8.7] - 2026-12-22T01:02:03Z

### Added

- A long item whose words run past one line of the Debian changelog, so that
  they are wrapped again to fit its eighty columns, with the group before them.

### Fixed

- One; two [three
  four]   five, and a line that would take one more column if it could, a.
- Last

## [9.8.6] - 2026-12-21

- Under no group
"""
DEBIAN_CHANGELOG = f"""bst-get-size (9.8.7) unstable; urgency=medium

  * Added: A long item whose words run past one line of the Debian changelog, so
    that they are wrapped again to fit its eighty columns, with the group before
    them.
  * Fixed: One; two [three four] five, and a line that would take one more
    column if it could, a.
  * Fixed: Last

 -- {MAINTAINER}  Tue, 22 Dec 2026 01:02:03 +0000

bst-get-size (9.8.6) unstable; urgency=medium

  * Under no group

 -- {MAINTAINER}  Mon, 21 Dec 2026 00:00:00 +0000
"""
UNRELEASED = {"none": "",
              "without items": "## [Unreleased]\n\n### Added\n\n### Removed\n\n",
              "with items": "## [Unreleased]\n\n### Added\n\n- Not; yet [\n  released.\n\n"}
COPYRIGHT = "Copyright (c) 2026 The bst-get-size authors\n"
DOCUMENTS = ["changelog", "changelog.gz", "copyright", "bst-get-size.1", "bst-get-size.1.gz"]


class Scratch(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.scratch)

    def source(self, changes, name="source"):
        """A copy of the source with changes as its CHANGELOG.md, whose
        configure prints the manual pages that it lists for the install."""
        source = self.scratch / name
        shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns(".git", "build*"))
        (source / "CHANGELOG.md").write_text(changes)
        with open(source / "CMakeLists.txt", "a", encoding="utf-8") as listing:
            listing.write('message(STATUS "manual pages: ${bst_manual_pages}")\n')
        return source

    def configure(self, source, name="build", environment=None):
        build = self.scratch / name
        done = run([CMAKE, "-S", str(source), "-B", str(build), "-G", "Ninja",
                    "-DBST_BUILD_TESTS=OFF", "-DBST_BUILD_BENCHMARKS=OFF",
                    f"-DBST_PACKAGE_MAINTAINER={MAINTAINER}"], environment=environment)
        return done, build


class Documents(Scratch):
    def assert_documents(self, build, version, day, epoch, years, debian_changelog):
        self.assertEqual((build / "changelog").read_text(), debian_changelog)
        page = (build / "bst-get-size.1").read_text()
        self.assertEqual(page.splitlines()[0],
                         f'.TH BST-GET-SIZE 1 {day} "bst-get-size {version}" "User Commands"')
        self.assertIn(f"\nCopyright \\(co {years} The \\%bst-get-size authors.\n", page)
        self.assertIn(f"\nCopyright: {years} The bst-get-size authors\nLicense: Expat\n",
                      (build / "copyright").read_text())
        package = (build / "CPackConfig.cmake").read_text()
        self.assertIn(f'set(CPACK_PACKAGE_VERSION "{version}")', package)
        self.assertIn(f'set(CPACK_BST_RELEASE_EPOCH "{epoch}")', package)
        for document in ["changelog", "bst-get-size.1"]:
            self.assert_gzip_of(build / f"{document}.gz", build / document)

    def assert_gzip_of(self, compressed, plain):
        data = compressed.read_bytes()
        # No file name (flag 0x08) and no time, so that the bytes repeat.
        self.assertEqual((data[3] & 0x08, data[4:8]), (0, bytes(4)), compressed)
        self.assertEqual(gzip.decompress(data), plain.read_bytes(), compressed)

    def test_the_newest_release_gives_the_version_the_date_and_the_debian_changelog(self):
        for unreleased, section in UNRELEASED.items():
            with self.subTest(unreleased=unreleased):
                source = self.source(PREAMBLE + section + RELEASES, f"source {unreleased}")
                done, build = self.configure(source, f"build {unreleased}")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assert_documents(build, "9.8.7", "2026-12-22", 1797901323, "2026",
                                      DEBIAN_CHANGELOG)
                self.assertIn(f"-- manual pages: {';'.join(PAGES)}\n", done.stdout)

    def test_each_change_to_a_source_is_made_again_at_the_next_build(self):
        # One source at a time, since a change to any configures everything again.
        source = self.source(PREAMBLE + UNRELEASED["with items"] + RELEASES)
        done, build = self.configure(source)
        self.assertEqual(done.returncode, 0, done.stderr)

        (source / "doc/extra.1.in").write_text(
            ".TH EXTRA 1 @bst_release_date@ @PROJECT_VERSION@ @bst_copyright_years@\n")
        self.assertIn(f"-- manual pages: {';'.join(sorted(PAGES + ['extra.1.gz']))}\n",
                      self.build(build))
        self.assert_extra_page(build, "2026-12-22 9.8.7 2026")

        (source / "CHANGELOG.md").write_text(
            PREAMBLE + "## [9.9.0] - 2026-12-23\n\n### Changed\n\n- Newer\n\n" + RELEASES)
        self.build(build)
        newer = ("bst-get-size (9.9.0) unstable; urgency=medium\n\n  * Changed: Newer\n\n"
                 f" -- {MAINTAINER}  Wed, 23 Dec 2026 00:00:00 +0000\n\n" + DEBIAN_CHANGELOG)
        self.assert_documents(build, "9.9.0", "2026-12-23", 1797984000, "2026", newer)
        self.assert_extra_page(build, "2026-12-23 9.9.0 2026")

        (source / "LICENSE").write_text((SOURCE / "LICENSE").read_text().replace(
            COPYRIGHT, COPYRIGHT.replace("2026", "2026-2031")))
        self.build(build)
        self.assert_documents(build, "9.9.0", "2026-12-23", 1797984000, "2026-2031", newer)
        self.assert_extra_page(build, "2026-12-23 9.9.0 2026-2031")

    def build(self, build):
        """The next build's first step, which configures again where a
        source has changed."""
        done = run(["ninja", "-C", str(build), "build.ninja"])
        self.assertEqual(done.returncode, 0, done.stdout)
        return done.stdout

    def assert_extra_page(self, build, fields):
        self.assertEqual((build / "extra.1").read_text(), f".TH EXTRA 1 {fields}\n")
        self.assert_gzip_of(build / "extra.1.gz", build / "extra.1")

    def test_the_same_bytes_under_other_locales(self):
        source = self.source(PREAMBLE + RELEASES)
        made = {}
        for name, environment in [("C", {"LC_ALL": "C"}),
                                  ("de_DE.UTF-8", self.german_locale())]:
            with self.subTest(locale=name):
                done, build = self.configure(source, f"build {name}", environment)
                self.assertEqual(done.returncode, 0, done.stderr)
                made[name] = {document: (build / document).read_bytes() for document in DOCUMENTS}
                self.assertEqual(made[name]["changelog"].decode(), DEBIAN_CHANGELOG)
        self.assertEqual(made["de_DE.UTF-8"], made["C"])

    def german_locale(self):
        """The environment of LC_ALL=de_DE.UTF-8, with the locale made by
        localedef into a folder of the test's, which needs no root; in it
        date(1) names days and months in German, as the Debian changelog
        must not. Where the locale's sources (the locales package) are
        missing, glibc falls back to C, and the test then proves only that
        configure runs alike under a locale it does not know."""
        locales = self.scratch / "locales"
        locales.mkdir()
        environment = {"LC_ALL": "de_DE.UTF-8", "LOCPATH": str(locales)}
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(locales / "de_DE.UTF-8")],
                              capture_output=True, text=True, check=False)
        weekday = run(["date", "-u", "-d", "2026-12-21", "+%a"], environment=environment).stdout
        if weekday != "Mo\n":
            print(f"de_DE.UTF-8 could not be made ({made.stderr.strip()}): "
                  "configure is checked under glibc's fallback to C", file=sys.stderr)
        return environment


class Refused(Scratch):
    """A CHANGELOG.md that configure cannot read fails it with one line that
    names the file and the line."""

    def test_what_cannot_be_read_is_named_with_its_line(self):
        release = "## [9.8.7] - 2026-12-21\n\n### Added\n\n- Item\n"
        cases = [
            (release.replace("2026-12-21", "2026-02-30"), ":5: no such date or time: 2026-02-30"),
            (release.replace("2026-12-21", "2026-12-21T24:00:00Z"),
             ":5: no such date or time: 2026-12-21T24:00:00Z"),
            (release.replace("- Item", "- See https://example.org/" + "a" * 80),
             ":9: a word too long for a line of the Debian changelog: https://example.org/"),
            ("## [Unreleased]\n\n- Soon\n", ': no release, such as "## [1.2.3] - 2026-12-21"'),
        ]
        for index, (changes, said) in enumerate(cases):
            with self.subTest(said=said):
                source = self.source(PREAMBLE + changes, f"source {index}")
                done, _ = self.configure(source, f"build {index}")
                self.assertEqual(done.returncode, 1, done.stdout)
                named = [line.strip() for line in done.stderr.splitlines() if "CHANGELOG.md" in line]
                self.assertEqual(len(named), 1, done.stderr)
                self.assertTrue(named[0].startswith(f"CHANGELOG.md{said}"), done.stderr)


HEADING = ('a heading reads "## [Unreleased]", "## [1.2.3] - 2026-12-21" (with T20:45:00Z '
           'after the date where an earlier release fell on that day) or "### Added" (or '
           'Changed, Deprecated, Removed, Fixed, Security)')
RELEASE = re.compile(r"## \[([0-9]+\.[0-9]+\.[0-9]+)\] - ([0-9]{4}-[0-9]{2}-[0-9]{2})"
                     r"(T[0-9]{2}:[0-9]{2}:[0-9]{2}Z)?")
GROUP = re.compile(r"### (Added|Changed|Deprecated|Removed|Fixed|Security)")


def faults_of_form(changes):
    """Each line of a changelog that is out of its form, as "LINE: why", in
    the order of the lines."""
    faults = []
    section = None  # Unreleased or a release, once there is a heading
    newer = None  # the release above, its version and its time
    in_item = False
    for number, line in enumerate(changes.splitlines(), 1):
        if in_item and re.fullmatch(r"  +[^ ].*", line):
            continue
        in_item = False
        if line == "## [Unreleased]":
            if section is not None:
                faults.append(f"{number}: [Unreleased] comes before every release")
            section = "Unreleased"
        elif heading := RELEASE.fullmatch(line):
            section = heading[1]
            stamp = heading[2] + (heading[3] or "")
            form = "%Y-%m-%d" + "T%H:%M:%SZ" * bool(heading[3])
            try:  # strptime: fromisoformat takes hour 24 from Python 3.14 on
                time = datetime.datetime.strptime(stamp, form).replace(tzinfo=datetime.timezone.utc)
            except ValueError:
                faults.append(f"{number}: no such date or time: {stamp}")
                continue
            if newer and time >= newer[1]:
                faults.append(f"{number}: {heading[1]} is not older than {newer[0]} above it; a "
                              "release on the day of another gives its time as well, as in "
                              "2026-12-21T20:45:00Z")
            newer = (heading[1], time)
        elif section and GROUP.fullmatch(line):
            pass
        elif line.startswith("##"):
            faults.append(f"{number}: {HEADING}")
        elif section is None or line == "" or re.match(r"\[[^]]+\]: ", line):
            pass  # the title and the preamble, empty lines, and link definitions
        elif re.fullmatch(r"- .*[^ ].*", line):
            in_item = True
        else:
            faults.append(f'{number}: neither a heading, an item ("- ") '
                          "nor the indented continuation of one")
    if newer is None:
        faults.append('no release, such as "## [1.2.3] - 2026-12-21"')
    return faults


class Form(unittest.TestCase):
    def test_the_changelog_keeps_its_form(self):
        self.assertEqual(faults_of_form((SOURCE / "CHANGELOG.md").read_text(encoding="utf-8")), [])

    def test_each_fault_is_named_with_its_line(self):
        release = "## [9.8.7] - 2026-12-21\n\n### Added\n\n- Item\n"
        older = release.replace("9.8.7", "9.8.6").replace("12-21", "12-20")
        cases = [
            ("## 1.6.0 (Mon, 21 Dec 2026)\n\n- Old\n", f"5: {HEADING}"),
            ("## [1.6] - 2026-12-21\n\n- Old\n", f"5: {HEADING}"),
            ("## [9.8.7] - 2026-12-21T20:45:00+01:00\n", f"5: {HEADING}"),
            (release.replace("Added", "Fixd"), f"7: {HEADING}"),
            (release.replace("2026-12-21", "2026-02-30"), "5: no such date or time: 2026-02-30"),
            (release.replace("2026-12-21", "2026-12-21T24:00:00Z"),
             "5: no such date or time: 2026-12-21T24:00:00Z"),
            (release + "\n" + release.replace("9.8.7", "9.8.6"),
             "11: 9.8.6 is not older than 9.8.7 above it; a release on the day of another "
             "gives its time as well, as in 2026-12-21T20:45:00Z"),
            (older + "\n" + release, "11: 9.8.7 is not older than 9.8.6 above it"),
            (release + "\n## [Unreleased]\n", "11: [Unreleased] comes before every release"),
            (release + "\nA paragraph\n",
             '11: neither a heading, an item ("- ") nor the indented continuation of one'),
            (release + "\n  An indented line after an empty one\n",
             '11: neither a heading, an item ("- ") nor the indented continuation of one'),
            ("## [Unreleased]\n\n- Soon\n", 'no release, such as "## [1.2.3] - 2026-12-21"'),
        ]
        for changes, said in cases:
            with self.subTest(said=said):
                faults = faults_of_form(PREAMBLE + changes)
                self.assertTrue(faults and faults[0].startswith(said), faults)
        self.assertEqual(faults_of_form(PREAMBLE + release + "\n" + older), [])


if __name__ == "__main__":
    unittest.main()
