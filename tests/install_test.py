"""The install from the build folder and its uninstall: the uninstall takes
away exactly the files and folders that installs put under a prefix, and
nothing that was there before or came after; what the install makes is
readable by all whatever the umask; and an install as root leaves the
build folder to its owner."""

import gzip
import os
import pwd
import shutil
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

BUILD = os.environ["BST_BUILD_DIR"]
CMAKE = os.environ["BST_CMAKE"]
SOURCE = Path(__file__).resolve().parent.parent
UNINSTALL = SOURCE / "cmake/uninstall.cmake"

INSTALLED = ["bin/bst-get-size", "share/doc/bst-get-size/copyright",
             "share/doc/bst-get-size/changelog.gz", "share/man/man1/bst-get-size.1.gz"]


def without_destdir():
    return {k: v for k, v in os.environ.items() if k != "DESTDIR"}


def cmake(*arguments, destdir=None, umask=-1):
    environment = without_destdir()
    if destdir is not None:
        environment["DESTDIR"] = str(destdir)
    return subprocess.run([CMAKE, *arguments], capture_output=True, text=True,
                          env=environment, umask=umask, timeout=60, check=False)


def uninstall(prefix, destdir=None):
    return cmake("-D", f"PREFIX={prefix}", "-D", f"BUILD={BUILD}", "-P", str(UNINSTALL),
                 destdir=destdir)


def tree(root):
    """Every file and folder below root, as paths relative to it."""
    return sorted(str(path.relative_to(root)) for path in Path(root).rglob("*"))


class Uninstall(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.scratch)], check=True)

    def install(self, prefix, destdir=None, umask=-1):
        done = cmake("--install", BUILD, "--prefix", str(prefix), destdir=destdir, umask=umask)
        self.assertEqual(done.returncode, 0, done.stderr)
        # A test that fails half-way leaves no record in the build folder.
        self.addCleanup(uninstall, prefix, destdir)

    def assert_uninstalled(self, prefix, destdir=None):
        done = uninstall(prefix, destdir)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_removes_its_files_and_the_folders_it_made(self):
        prefix = self.scratch / "new" / "prefix"
        self.install(prefix)
        self.assertTrue(all((prefix / path).is_file() for path in INSTALLED))
        said = self.assert_uninstalled(prefix)
        for path in INSTALLED:
            self.assertIn(f"-- Removing: {prefix / path}\n", said)
        self.assertEqual(tree(self.scratch), [])

    def test_keeps_what_was_there_before_and_what_came_after(self):
        prefix = self.scratch
        (prefix / "bin").mkdir()
        (prefix / "share/doc/other").mkdir(parents=True)
        (prefix / "share/doc/other/README").write_text("another package's\n")
        self.install(prefix)
        (prefix / "share/doc/bst-get-size/notes").write_text("the user's own\n")
        said = self.assert_uninstalled(prefix)
        self.assertEqual(tree(prefix), ["bin", "share", "share/doc", "share/doc/bst-get-size",
                                        "share/doc/bst-get-size/notes", "share/doc/other",
                                        "share/doc/other/README"])
        self.assertIn(f"-- Left in place, not empty: {prefix}/share/doc/bst-get-size\n", said)

    def test_each_prefix_keeps_its_own_record(self):
        first, second = self.scratch / "first", self.scratch / "second"
        self.install(first)
        # Again into the same prefix: the folders stay those of the first.
        self.install(first)
        self.install(second)
        self.assert_uninstalled(first)
        self.assertFalse(first.exists())
        self.assertTrue(all((second / path).is_file() for path in INSTALLED))
        self.assert_uninstalled(second)
        self.assertEqual(tree(self.scratch), [])

    def test_one_prefix_spelled_with_and_without_a_trailing_slash_is_one_destination(self):
        prefix = self.scratch / "prefix"
        for installed, uninstalled in [(f"{prefix}", f"{prefix}/"), (f"{prefix}/", f"{prefix}")]:
            with self.subTest(installed=installed, uninstalled=uninstalled):
                self.install(installed)
                self.assert_uninstalled(uninstalled)
                self.assertEqual(tree(self.scratch), [])

    def test_an_uninstall_done_once_finds_nothing_recorded_the_second_time(self):
        prefix = self.scratch / "prefix"
        self.install(prefix)
        self.assert_uninstalled(prefix)
        again = uninstall(prefix)
        self.assertEqual(again.returncode, 1)
        self.assertIn(f"No install into {prefix} is recorded in {BUILD}\n", again.stderr)

    def test_a_destdir_is_part_of_the_destination(self):
        self.install("/usr", destdir=self.scratch)
        self.assertEqual(uninstall("/usr", destdir=self.scratch / "elsewhere").returncode, 1)
        self.assert_uninstalled("/usr", destdir=self.scratch)
        self.assertEqual(tree(self.scratch), [])

    def test_a_file_changed_since_the_install_stays(self):
        prefix = self.scratch / "prefix"
        self.install(prefix)
        program = prefix / "bin/bst-get-size"
        program.write_bytes(b"#!/bin/sh\n")
        said = self.assert_uninstalled(prefix)
        self.assertIn(f"-- Left in place, changed since the install: {program}\n", said)
        self.assertEqual(tree(prefix), ["bin", "bin/bst-get-size"])

    def test_nothing_recorded_is_an_error_that_removes_nothing(self):
        # Long enough that a message wrapped to the terminal would split it.
        prefix = self.scratch / "a-prefix-with-a-name-longer-than-a-line-of-a-terminal-of-eighty-columns"
        (prefix / "bin").mkdir(parents=True)
        (prefix / "bin/bst-get-size").write_text("not from this build\n")
        done = uninstall(prefix)
        self.assertEqual(done.returncode, 1)
        self.assertIn(f"No install into {prefix} is recorded in {BUILD}\n", done.stderr)
        self.assertEqual(tree(prefix), ["bin", "bin/bst-get-size"])

    def test_arguments_after_the_script_are_refused_and_nothing_is_removed(self):
        # Under a DESTDIR of its own, so that an uninstall which went on
        # with the configured prefix would find nothing of this machine's.
        self.install("/opt/x", destdir=self.scratch)
        installed = tree(self.scratch)
        done = cmake("-D", f"BUILD={BUILD}", "-P", str(UNINSTALL), "-D", "PREFIX=/opt/x",
                     destdir=self.scratch)
        self.assertEqual(done.returncode, 1)
        self.assertIn(f" -D BUILD={BUILD} -D PREFIX=/opt/x -P {UNINSTALL}\n", done.stderr)
        self.assertEqual(tree(self.scratch), installed)

    def test_a_missing_build_folder_says_where_the_record_was(self):
        gone = self.scratch / "build"
        done = cmake("-D", f"PREFIX={self.scratch}", "-D", f"BUILD={gone}", "-P", str(UNINSTALL))
        self.assertEqual(done.returncode, 1)
        self.assertIn(f"no build folder at {gone} ", done.stderr)
        self.assertIn("install from\n   it into the same prefix, which records the files again",
                      done.stderr)

    def test_what_it_makes_is_readable_by_all_under_a_strict_umask(self):
        prefix = self.scratch / "new" / "prefix"
        self.install(prefix, umask=0o077)
        modes = {path: stat.S_IMODE((self.scratch / path).stat().st_mode)
                 for path in tree(self.scratch)}
        expected = {path: 0o755 if (self.scratch / path).is_dir()
                    or path.endswith("/bin/bst-get-size") else 0o644 for path in modes}
        self.assertEqual({path: oct(mode) for path, mode in modes.items()},
                         {path: oct(mode) for path, mode in expected.items()})
        self.assert_uninstalled(prefix)

    def test_the_manual_names_the_prefix_it_was_installed_into(self):
        prefix = self.scratch / "prefix"
        self.install(prefix)
        page = gzip.decompress((prefix / "share/man/man1/bst-get-size.1.gz").read_bytes())
        self.assertIn(f".IR \\%{prefix}/share/doc/bst-get-size/copyright .\n".encode(), page)
        self.assert_uninstalled(prefix)


@unittest.skipUnless(os.geteuid() == 0, "needs root, to install as root from another user's build")
@unittest.skipUnless(shutil.which("dpkg-shlibdeps") and shutil.which("file"),
                     "the package needs dpkg-dev and file")
class InstallAsRoot(unittest.TestCase):
    """The README's order for someone with sudo: build, install as root,
    then make the package, install into ~/.local and uninstall it, all as
    the build folder's owner; then uninstall as root. A scratch user owns
    a copy of the source and its build folder."""

    def setUp(self):
        self.owner = f"bst-owner-{os.getpid()}"
        subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", self.owner],
                       check=True)
        self.addCleanup(subprocess.run, ["userdel", self.owner], check=True)
        self.scratch = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.scratch)
        self.source = self.scratch / "source"
        shutil.copytree(SOURCE, self.source, ignore=shutil.ignore_patterns(".git", "build*"))
        self.home = self.scratch / "home"
        self.home.mkdir()
        subprocess.run(["chown", "-R", f"{self.owner}:", str(self.scratch)], check=True)

    def run_ok(self, command, as_owner, cwd=None):
        if as_owner:
            command = ["runuser", "-u", self.owner, "--", "env", f"HOME={self.home}", *command]
        done = subprocess.run(command, cwd=cwd or self.source, env=without_destdir(),
                              capture_output=True, text=True, timeout=120, check=False)
        self.assertEqual(done.returncode, 0, f"{command}:\n{done.stdout}{done.stderr}")

    def assert_build_folder_is_the_owners(self):
        uid = pwd.getpwnam(self.owner).pw_uid
        build = self.source / "build"
        others = [str(path.relative_to(build)) for path in build.rglob("*")
                  if path.lstat().st_uid != uid]
        self.assertEqual(others, [])

    def test_the_owner_packages_installs_and_uninstalls_after_an_install_as_root(self):
        root_prefix, own_prefix = self.scratch / "usr-local", self.home / ".local"
        self.run_ok([CMAKE, "--preset", "default", "-DBST_BUILD_TESTS=OFF",
                     "-DBST_BUILD_BENCHMARKS=OFF"], as_owner=True)
        self.run_ok([CMAKE, "--build", "--preset", "default"], as_owner=True)
        self.run_ok([CMAKE, "--install", "build", "--strip", "--prefix", str(root_prefix)],
                    as_owner=False)
        self.assert_build_folder_is_the_owners()

        self.run_ok([str(Path(CMAKE).with_name("cpack")), "-G", "DEB"], as_owner=True,
                    cwd=self.source / "build")
        self.run_ok([CMAKE, "--install", "build", "--prefix", str(own_prefix)], as_owner=True)
        self.run_ok([CMAKE, "-D", f"PREFIX={own_prefix}", "-P", "cmake/uninstall.cmake"],
                    as_owner=True)
        self.assertEqual(tree(self.home), [])
        self.run_ok([CMAKE, "-D", f"PREFIX={root_prefix}", "-P", "cmake/uninstall.cmake"],
                    as_owner=False)
        self.assertFalse(root_prefix.exists())
        self.assert_build_folder_is_the_owners()


if __name__ == "__main__":
    unittest.main()
