"""The copyright file, the Debian changelog and the package's ar headers as
Debian's own parsers, from python3-debian, read them."""

import email.utils
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from install_support import BUILD, CPACK, SOURCE, run
from package_test import releases

# python3-debian is installed for Debian's own python3 alone, which need not
# be the Python that runs the tests.
DEBIANS_PYTHON = "/usr/bin/python3"
try:
    import debian.arfile
    import debian.changelog
    import debian.copyright
    import debian.debfile
except ModuleNotFoundError:
    debian = None


class Copyright(unittest.TestCase):
    def test_the_copyright_file_gives_licenses_copyright_line_and_notice(self):
        with open(Path(BUILD) / "copyright", encoding="utf-8") as text:
            parsed = debian.copyright.Copyright(text, strict=True)
        self.assertEqual(parsed.header.upstream_name, "bst-get-size")
        (files,) = parsed.all_files_paragraphs()
        self.assertEqual(files.files, ("*",))
        license_text = (SOURCE / "LICENSE").read_text()
        line = re.search(r"^Copyright \(c\) (.+)$", license_text, re.MULTILINE)
        self.assertEqual(files.copyright, line[1])
        self.assertEqual(files.license.synopsis, "Expat")
        notice = license_text[line.end():].strip()
        self.assertEqual(files.license.text, notice)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp())
        cls.addClassCleanup(shutil.rmtree, cls.scratch)
        done = run([CPACK, "-G", "DEB", "--config", f"{BUILD}/CPackConfig.cmake",
                    "-B", str(cls.scratch)], environment={"SOURCE_DATE_EPOCH": "1000000000"},
                   umask=0o077)
        if done.returncode != 0:
            raise AssertionError(done.stdout + done.stderr)
        (cls.package,) = cls.scratch.glob("*.deb")

    def test_the_ar_members_are_roots_0644_and_dated(self):
        # cpack itself would leave them 0600 under the umask 077.
        members = debian.arfile.ArFile(str(self.package)).getmembers()
        self.assertEqual([(m.name, m.owner, m.group, int(m.fmode, 8), m.mtime) for m in members],
                         [(name, 0, 0, 0o100644, 1000000000)
                          for name in ["debian-binary", "control.tar.gz", "data.tar.gz"]])

    def test_the_changelog_holds_every_release_newest_first(self):
        package = debian.debfile.DebFile(str(self.package))
        self.addCleanup(package.close)
        installed = package.data.get_content("usr/share/doc/bst-get-size/changelog.gz")
        changelog = debian.changelog.Changelog(gzip.decompress(installed), strict=True)
        self.assertEqual(changelog.package, "bst-get-size")
        self.assertEqual([(str(entry.version), email.utils.parsedate_to_datetime(entry.date))
                          for entry in changelog], releases())
        self.assertEqual(package.debcontrol()["Version"], releases()[0][0])
        for entry in changelog:
            self.assertRegex(entry.date, r"^\w\w\w, \d\d \w\w\w \d{4} \d\d:\d\d:\d\d \+0000$")
            self.assertTrue(entry.changes()[1].startswith("  * "), entry)
            self.assertEqual([line for line in entry.changes() if len(line) > 80], [], entry)


def main():
    """Runs the tests where python3-debian is found, under this Python or
    else under Debian's; without it, ends with status 77 for CTest."""
    if debian is not None:
        unittest.main()
    debians = shutil.which(DEBIANS_PYTHON)
    if debians and Path(debians).resolve() != Path(sys.executable).resolve() and subprocess.run(
            [debians, "-c", "import debian"], capture_output=True, check=False).returncode == 0:
        os.execv(debians, [debians, __file__, *sys.argv[1:]])
    tried = " and ".join(dict.fromkeys([sys.executable, DEBIANS_PYTHON]))
    print(f"skipped: python3-debian's module debian is missing for {tried}"
          " (apt-get install python3-debian)")
    sys.exit(77)


if __name__ == "__main__":
    main()
