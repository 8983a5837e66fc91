"""The Debian package and what cpack runs to make it: each of its ar
members is made 0644, every file in a package is dated by the newest
release, and only the Debian package needs dpkg-shlibdeps and file."""

import datetime
import io
import os
import re
import shutil
import stat
import subprocess
import tarfile
import tempfile
import unittest
from pathlib import Path

from install_support import BUILD, CMAKE, CPACK, INSTALLED, SOURCE, run


@unittest.skipUnless(shutil.which("ar"), "needs ar, from binutils")
class DebMemberModes(unittest.TestCase):
    def test_every_member_is_made_0644_whatever_its_size(self):
        scratch = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, scratch)
        # Odd sizes, whose padding byte the header editor must step over.
        members = {"debian-binary": b"2.0\n", "control.tar.gz": os.urandom(601),
                   "data.tar.gz": os.urandom(1001)}
        for name, content in members.items():
            (scratch / name).write_bytes(content)
            (scratch / name).chmod(0o600)
        package = scratch / "p.deb"
        subprocess.run(["ar", "rcU", str(package), *members], cwd=scratch, check=True)
        done = run([CMAKE, "-D", "CPACK_GENERATOR=DEB", "-D", f"CPACK_PACKAGE_FILES={package}",
                    "-P", str(SOURCE / "cmake/DebMemberModes.cmake")])
        self.assertEqual(done.returncode, 0, done.stderr)
        listing = subprocess.run(["ar", "tv", str(package)], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        self.assertEqual([line.split()[0] for line in listing], ["rw-r--r--"] * 3, listing)
        extracted = scratch / "extracted"
        extracted.mkdir()
        subprocess.run(["ar", "x", str(package)], cwd=extracted, check=True)
        self.assertEqual({p.name: (oct(stat.S_IMODE(p.stat().st_mode)), p.read_bytes())
                          for p in extracted.iterdir()},
                         {name: ("0o644", content) for name, content in members.items()})


def releases():
    """CHANGELOG.md's releases, newest first: each version and its time,
    midnight UTC where its heading gives only the day."""
    headings = re.findall(r"^## \[([0-9.]+)\] - (\d{4}-\d\d-\d\d)(T\d\d:\d\d:\d\dZ)?$",
                          (SOURCE / "CHANGELOG.md").read_text(), re.MULTILINE)
    return [(version, datetime.datetime.strptime(day + (time or "T00:00:00Z"), "%Y-%m-%dT%H:%M:%S%z"))
            for version, day, time in headings]


@unittest.skipUnless(shutil.which("dpkg-shlibdeps") and shutil.which("file"),
                     "the package needs dpkg-dev and file")
class Package(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.scratch)

    def test_every_file_is_dated_by_the_newest_release_and_no_record_is_packed(self):
        # A package is dpkg's business: no generator packs the record or the
        # uninstall of a direct install.
        release = int(releases()[0][1].timestamp())
        for generator, environment, date in [("DEB", {}, release),
                                             ("DEB", {"SOURCE_DATE_EPOCH": "1000000000"}, 1000000000),
                                             ("TGZ", {}, release)]:
            with self.subTest(generator=generator, environment=environment):
                folder = self.scratch / f"{generator}{len(environment)}"
                done = run([CPACK, "-G", generator, "--config", f"{BUILD}/CPackConfig.cmake",
                            "-B", str(folder)], environment=environment)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                (package,) = [path for path in folder.iterdir() if path.is_file()]
                if generator == "DEB":
                    files = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(package)],
                                           capture_output=True, check=True).stdout
                    archive = tarfile.open(fileobj=io.BytesIO(files))
                else:
                    archive = tarfile.open(package)
                dates = {member.name: member.mtime for member in archive.getmembers()}
                self.assertIn(date, dates.values())
                self.assertEqual({name: date for name in dates}, dates)
                files = sorted(re.sub(r"^\./usr/|^[^/]+/", "", member.name)
                               for member in archive.getmembers() if member.isfile())
                self.assertEqual(files, sorted(INSTALLED))

    def test_only_the_debian_package_needs_dpkg_shlibdeps_and_file(self):
        # The check runs no command: a PATH of the tools it may find is all
        # it needs.
        for generator, hidden, refused in [("DEB", {"dpkg-shlibdeps"}, True),
                                           ("DEB", {"file"}, True),
                                           ("TGZ", {"dpkg-shlibdeps", "file"}, False)]:
            with self.subTest(generator=generator, hidden=hidden):
                commands = self.scratch / "-".join(sorted(hidden))
                commands.mkdir()
                for tool in {"dpkg-shlibdeps", "file"} - hidden:
                    (commands / tool).symlink_to(shutil.which(tool))
                done = run([CMAKE, "-D", f"CPACK_GENERATOR={generator}",
                            "-D", "CPACK_BST_RELEASE_EPOCH=0",
                            "-P", str(SOURCE / "cmake/CPackProjectConfig.cmake")],
                           environment={"PATH": str(commands)})
                if refused:
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn("The Debian package needs dpkg-shlibdeps and file: "
                                  "apt-get install dpkg-dev file\n", done.stderr)
                else:
                    self.assertEqual((done.returncode, done.stderr), (0, ""))




if __name__ == "__main__":
    unittest.main()
