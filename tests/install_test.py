"""The install and its uninstall: the uninstall that an install puts under
the prefix takes away exactly the files and folders that installs put
there, acts on nothing outside the prefix, removes nothing where it may
not remove everything, and takes over what 1.2.0 and 1.3.0 recorded in
the build folder; what the install makes is readable by all whatever the
umask; an install as root goes into no other user's folder and leaves the
build folder to its owner."""

import gzip
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

from install_support import (BUILD, CHECKS, CMAKE, INSTALLED, RECORD, SOURCE,
                             UNINSTALLER, install, old_record, plant_old_install, run, sha256,
                             tree, uninstall)


class Uninstall(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.scratch)], check=True)

    def install(self, prefix, *options, **how):
        done = install(prefix, *options, **how)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def assert_uninstalled(self, prefix):
        done = uninstall(prefix)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_removes_each_file_once_the_folders_it_made_and_itself(self):
        # Again into the same prefix, also spelled with a trailing slash or
        # with "..", and stripped: one record, each file in it once, with
        # the hash that it has in place. A prefix reached through a symbolic
        # link keeps the link and the folder it leads to.
        (self.scratch / "real").mkdir()
        (self.scratch / "link").symlink_to("real")
        plain, linked = self.scratch / "prefix", self.scratch / "link"
        for prefix, spellings in [(plain, [plain, plain, f"{plain}/", self.scratch / "gone/../prefix"]),
                                  (plain, [plain, (plain, "--strip")]),
                                  (linked, [linked])]:
            with self.subTest(prefix=prefix, spellings=spellings):
                for spelling in spellings:
                    said = self.install(*spelling if isinstance(spelling, tuple) else [spelling])
                    self.assertIn(f"-- Installing: {prefix / RECORD}\n", said)
                    self.assertNotIn("Taken over", said)
                self.assertTrue(all((prefix / path).is_file() for path in INSTALLED))
                said = self.assert_uninstalled(prefix)
                for path in INSTALLED + [RECORD, UNINSTALLER, CHECKS]:
                    self.assertEqual(said.count(f"-- Removed: {prefix / path}\n"), 1, said)
                self.assertNotIn("Already gone", said)
                self.assertNotIn("Left in place", said)
        self.assertEqual(tree(self.scratch), ["link", "real"])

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
        self.install(second)
        self.assert_uninstalled(first)
        self.assertFalse(first.exists())
        self.assertTrue(all((second / path).is_file() for path in INSTALLED))
        self.assert_uninstalled(second)
        self.assertEqual(tree(self.scratch), [])

    def test_what_is_no_longer_the_installed_file_stays_named_for_what_it_is(self):
        prefix = self.scratch / "prefix"
        self.install(prefix)
        program, copyright_file, changelog, page = (prefix / path for path in INSTALLED)
        program.write_bytes(b"#!/bin/sh\n")
        copyright_file.unlink()
        copyright_file.mkdir()
        changelog.unlink()
        changelog.symlink_to(self.scratch / "gone")
        page.unlink()
        os.mkfifo(page)
        said = self.assert_uninstalled(prefix)
        for kind, path in [("changed since the install", program), ("now a folder", copyright_file),
                           ("now a symbolic link", changelog), ("now a fifo", page)]:
            self.assertIn(f"-- Left in place, {kind}: {path}\n", said)
        self.assertNotIn("Already gone", said)
        self.assertEqual(tree(prefix), sorted(INSTALLED + ["bin", "share", "share/doc",
                                                           "share/doc/bst-get-size", "share/man",
                                                           "share/man/man1"]))

    def test_a_folder_removed_by_hand_is_passed_over(self):
        prefix = self.scratch / "prefix"
        self.install(prefix)
        shutil.rmtree(prefix / "share/man")
        said = self.assert_uninstalled(prefix)
        self.assertIn(f"-- Already gone: {prefix / INSTALLED[3]}\n", said)
        self.assertEqual([line for line in said.splitlines()
                          if line.rstrip("/").endswith(("share/man", "man1"))], [])
        self.assertEqual(tree(self.scratch), [])

    def test_without_its_record_or_a_second_time_it_removes_nothing(self):
        prefix = self.scratch / "prefix"
        self.install(prefix)
        (prefix / RECORD).unlink()
        installed = tree(self.scratch)
        done = uninstall(prefix)
        self.assertEqual(done.returncode, 1)
        self.assertIn(f"no install into {prefix} is recorded in\n   {prefix / RECORD}\n",
                      done.stderr)
        self.assertEqual(tree(self.scratch), installed)
        shutil.rmtree(prefix)

        self.install(prefix)
        self.assert_uninstalled(prefix)
        done = uninstall(prefix)
        self.assertEqual(done.returncode, 1)
        self.assertIn(f"Error processing file: {prefix / UNINSTALLER}", done.stderr)

    def test_the_source_of_the_uninstall_says_which_uninstall_to_run(self):
        # 1.3.0's uninstall was cmake/uninstall.cmake in the source tree.
        prefix = self.scratch / "prefix"
        self.install(prefix)
        installed = tree(self.scratch)
        done = run([CMAKE, "-P", str(SOURCE / "cmake/uninstall.cmake")])
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn(" Nothing removed: run the uninstall that the install put under its "
                      f"prefix:\n   sudo cmake -P /usr/local/{UNINSTALLER}, or for ~/.local\n"
                      f"   cmake -P ~/.local/{UNINSTALLER}\n", done.stderr)
        self.assertEqual(tree(self.scratch), installed)
        self.assert_uninstalled(prefix)

    def test_an_entry_outside_the_prefix_is_refused_and_nothing_removed(self):
        prefix, outside = self.scratch / "prefix", self.scratch / "outside"
        outside.mkdir()
        victim = outside / "victim"
        victim.write_text("someone else's\n")
        self.install(prefix)
        (prefix / "share/link").symlink_to(outside)
        record = (prefix / RECORD).read_text()
        # Elsewhere, in a folder that is there and in one that is not; up and
        # out; the prefix's parent folder; and through a symbolic link.
        for kind, path in [("file", victim), ("file", self.scratch / "gone/victim"),
                           ("file", prefix / "share/../../outside/victim"),
                           ("folder", prefix / ".."), ("file", prefix / "share/link/victim")]:
            with self.subTest(path=path):
                entry = f"file {sha256(victim)}" if kind == "file" else "folder"
                (prefix / RECORD).write_text(record + f"{entry} {path}\n")
                before = tree(self.scratch)
                done = uninstall(prefix)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn(f"names what lies outside {prefix}:\n   {path}\n", done.stderr)
                self.assertEqual(tree(self.scratch), before)
        (prefix / RECORD).write_text(record)
        (prefix / "share/link").unlink()
        self.assert_uninstalled(prefix)
        self.assertEqual(tree(self.scratch), ["outside", "outside/victim"])

    def test_a_staged_install_records_nothing_and_keeps_the_modes_of_folders_there(self):
        # A packager's tree with folders of its own: they keep their modes,
        # and only the folders the install makes are 0755.
        for folder, mode in [("usr", 0o750), ("usr/share", 0o700)]:
            (self.scratch / folder).mkdir()
            (self.scratch / folder).chmod(mode)
        self.install("/usr", environment={"DESTDIR": str(self.scratch)}, umask=0o077)
        self.assertEqual(tree(self.scratch / "usr"),
                         ["bin", INSTALLED[0], "share", "share/doc", "share/doc/bst-get-size",
                          INSTALLED[2], INSTALLED[1], "share/man", "share/man/man1", INSTALLED[3]])
        self.assertEqual({folder: oct(stat.S_IMODE((self.scratch / folder).stat().st_mode))
                          for folder in ["usr", "usr/share", "usr/bin", "usr/share/doc"]},
                         {"usr": "0o750", "usr/share": "0o700", "usr/bin": "0o755",
                          "usr/share/doc": "0o755"})

    def test_what_it_makes_is_readable_by_all_under_a_strict_umask(self):
        prefix = self.scratch / "new"
        self.install(prefix, umask=0o077)
        modes = {path: stat.S_IMODE((self.scratch / path).stat().st_mode)
                 for path in tree(self.scratch)}
        expected = {path: 0o755 if (self.scratch / path).is_dir()
                    or path.endswith("/bin/bst-get-size") else 0o644 for path in modes}
        self.assertIn(f"new/{RECORD}", modes)
        self.assertEqual({path: oct(mode) for path, mode in modes.items()},
                         {path: oct(mode) for path, mode in expected.items()})
        self.assert_uninstalled(prefix)

    def test_a_document_within_a_second_of_the_one_in_place_is_put_in_place(self):
        prefix = self.scratch / "prefix"
        self.install(prefix)
        installed = prefix / "share/doc/bst-get-size/changelog.gz"
        built = Path(BUILD) / "changelog.gz"
        # An earlier release's, made just before this build's: CMake takes
        # it for up to date. The build's own copy is 0600, as a build under
        # umask 077 makes it.
        installed.write_bytes(b"an earlier release's changelog\n")
        os.utime(installed, ns=(built.stat().st_atime_ns, built.stat().st_mtime_ns))
        built_mode = stat.S_IMODE(built.stat().st_mode)
        built.chmod(0o600)
        try:
            said = self.install(prefix)
        finally:
            built.chmod(built_mode)
        self.assertIn(f"-- Installing: {installed}\n", said)
        self.assertEqual(installed.read_bytes(), built.read_bytes())
        self.assertEqual(oct(stat.S_IMODE(installed.stat().st_mode)), "0o644")
        self.assert_uninstalled(prefix)
        self.assertEqual(tree(self.scratch), [])

    def test_the_manual_names_the_copyright_file_that_any_prefix_has(self):
        # Under the prefix, and in the package, whose prefix is /usr.
        prefix = self.scratch / "my tools"
        self.install(prefix)
        page = gzip.decompress((prefix / INSTALLED[3]).read_bytes()).decode()
        named = re.findall(r"\\%(\S*/copyright)\b", page)
        under = [path for path in named if not path.startswith("/")]
        self.assertTrue(under, page)
        for path in named:
            self.assertTrue((prefix / path.removeprefix("/usr/")).is_file(), path)
        self.assert_uninstalled(prefix)

    def test_an_install_takes_over_what_an_earlier_release_recorded_in_the_build_folder(self):
        prefix = self.scratch / "prefix"
        # The prefix spelled as the earlier install had it, and another way;
        # an old record may also name folders above the prefix, which stay.
        for spelling, above in [(prefix, []), (self.scratch / "gone/../prefix/", []),
                                (prefix, [self.scratch, Path("/")])]:
            with self.subTest(spelling=spelling, above=above):
                folders, files = plant_old_install(prefix)
                record = old_record(BUILD, prefix, folders, files)
                self.addCleanup(lambda record=record: record.unlink(missing_ok=True))
                with record.open("a") as lines:
                    lines.writelines(f"folder {folder}\n" for folder in above)
                # As 1.2.0 made them under umask 077: this install makes
                # them 0755.
                for folder in folders:
                    (prefix / folder).chmod(0o700)
                said = self.install(spelling)
                self.assertIn(f"-- Taken over and removed, the record of an earlier release: "
                              f"{record}\n", said)
                self.assertEqual({folder: oct(stat.S_IMODE((prefix / folder).stat().st_mode))
                                  for folder in folders}, {folder: "0o755" for folder in folders})
                self.assertFalse(record.exists())
                said = self.assert_uninstalled(prefix)
                self.assertIn(f"-- Removed: {prefix}/share/doc/bst-get-size/README.old\n", said)
                self.assertEqual(tree(self.scratch), [])


    def test_relative_and_staged_spellings_with_dots(self):
        # A relative prefix is taken from where the install runs; a staged
        # install (DESTDIR) records nothing and installs no uninstall.
        work = self.scratch / "work"
        work.mkdir()
        (self.scratch / "rel").mkdir()
        for prefix, destdir, lands in [("../rel/./p", None, self.scratch / "rel/p"),
                                       ("./here", None, work / "here"),
                                       ("/usr", "../stage/./root", self.scratch / "stage/root/usr")]:
            with self.subTest(prefix=prefix, destdir=destdir):
                said = self.install(prefix, cwd=work,
                                    environment={"DESTDIR": destdir} if destdir else None)
                self.assertEqual(sorted(path for path in tree(lands) if (lands / path).is_file()),
                                 sorted(INSTALLED if destdir else INSTALLED + [RECORD, UNINSTALLER,
                                                                               CHECKS]))
                if destdir:
                    self.assertNotIn(RECORD, said)
                    shutil.rmtree(self.scratch / "stage")
                else:
                    record = (lands / RECORD).read_text()
                    self.assertIn(f" {lands}/{INSTALLED[0]}\n", record)
                    self.assert_uninstalled(lands)
                    self.assertFalse(lands.exists())
        self.assertEqual(tree(self.scratch), ["rel", "work"])

    def test_through_either_spelling_of_a_prefix_behind_a_symbolic_link(self):
        (self.scratch / "real").mkdir()
        (self.scratch / "link").symlink_to("real")
        for installed, uninstalled in [("link", "real"), ("real", "link")]:
            with self.subTest(installed=installed, uninstalled=uninstalled):
                self.install(self.scratch / installed)
                said = self.assert_uninstalled(self.scratch / uninstalled)
                self.assertIn(f"-- Removed: {self.scratch / installed / INSTALLED[0]}\n", said)
                self.assertEqual(tree(self.scratch), ["link", "real"])


def fake_dpkg_database(folder, owned):
    """A dpkg database in folder in which the package bst-get-size owns the
    paths `owned`: DPKG_ADMINDIR=folder makes dpkg-query read it."""
    (folder / "info").mkdir(parents=True)
    (folder / "updates").mkdir()
    (folder / "available").write_text("")
    (folder / "status").write_text(
        "Package: bst-get-size\nStatus: install ok installed\nPriority: optional\n"
        "Section: utils\nMaintainer: Jane Doe <jane@example.org>\nArchitecture: all\n"
        "Version: 1.0.0\nDescription: a package of the program\n\n")
    (folder / "info/bst-get-size.list").write_text("".join(f"{path}\n" for path in owned))
    return {"DPKG_ADMINDIR": str(folder)}


@unittest.skipUnless(shutil.which("dpkg-query"), "needs dpkg-query")
class DebianPackagesFiles(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.scratch)
        self.prefix = self.scratch / "usr"
        self.database = self.scratch / "dpkg"

    def test_an_install_over_a_packages_file_is_refused(self):
        database = fake_dpkg_database(self.database, [self.prefix, self.prefix / INSTALLED[3]])
        done = install(self.prefix, environment=database)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn(f" Nothing installed: {self.prefix / INSTALLED[3]} belongs to the Debian "
                      "package bst-get-size:\n   install into /usr/local, or remove the package "
                      "first", done.stderr)
        self.assertEqual(tree(self.scratch), ["dpkg"] + [f"dpkg/{path}" for path in tree(self.database)])

    def test_the_uninstall_leaves_what_a_package_took_over_since(self):
        done = install(self.prefix)
        self.assertEqual(done.returncode, 0, done.stderr)
        owned = [self.prefix / INSTALLED[0], self.prefix / "share/doc/bst-get-size"]
        done = uninstall(self.prefix, environment=fake_dpkg_database(self.database, owned))
        self.assertEqual(done.returncode, 0, done.stderr)
        for path in owned:
            self.assertIn(f"-- Left in place, a Debian package's: {path}\n", done.stdout)
        self.assertEqual(tree(self.prefix), ["bin", INSTALLED[0], "share", "share/doc",
                                             "share/doc/bst-get-size"])


class BeforeAnythingIsWritten(unittest.TestCase):
    """An install that could not complete, or that its uninstall could not
    clear, writes nothing: not in the prefix, not where it runs."""

    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.scratch)

    def assert_refused(self, arguments, said, environment=None, read_only_root=False):
        work = self.scratch / "work"
        work.mkdir(exist_ok=True)
        before = tree(self.scratch)
        command = [CMAKE, "--install", BUILD, *arguments]
        if read_only_root:
            command = ["unshare", "--mount", "sh", "-c",
                       'mount --bind / / && mount -o remount,bind,ro / && exec "$@"', "sh",
                       *command]
        done = run(command, cwd=work, environment=environment)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertNotIn("Installing", done.stdout)
        self.assertIn(" Nothing installed: ", done.stderr)
        self.assertIn(said, " ".join(done.stderr.split()))
        self.assertEqual(tree(self.scratch), before)

    def test_prefixes_that_no_uninstall_could_clear(self):
        scratch = self.scratch
        (scratch / "file").write_text("a file\n")
        (scratch / "p/bin/bst-get-size").mkdir(parents=True)
        (scratch / "q/share").mkdir(parents=True)
        (scratch / "outside").mkdir()
        (scratch / "q/share/man").symlink_to(scratch / "outside")
        tilde = "holds a ~ that the shell left as it is"
        for arguments, environment, said in [
                (["--prefix=~/.local"], None, f"~/.local {tilde}"),
                (["--prefix", "~/.local"], None, f"~/.local {tilde}"),
                (["--prefix", f"{scratch}/~/tools"], None, f"{scratch}/~/tools {tilde}"),
                (["--prefix", "/usr"], {"DESTDIR": "~/stage"}, f"~/stage {tilde}"),
                (["--prefix", f"{scratch}/a;b"], None, "a path with a ; or a line feed"),
                (["--prefix", f"{scratch}/a\nb"], None, "a path with a ; or a line feed"),
                (["--prefix", f"{scratch}/file"], None, f"{scratch}/file is not a folder"),
                (["--prefix", f"{scratch}/file/p"], None, f"{scratch}/file is not a folder"),
                (["--prefix", f"{scratch}/a/b/c"], None,
                 f"{scratch}/a/b does not exist, and the uninstall would leave a folder made "
                 f"above its prefix: make it first with mkdir -p {scratch}/a/b"),
                (["--prefix", f"{scratch}/q"], None,
                 f"{scratch}/q/share/man leads out of the prefix, to {scratch}/outside"),
                (["--prefix", f"{scratch}/p"], None,
                 f"{scratch}/p/bin/bst-get-size is a folder, where the install puts a file")]:
            with self.subTest(arguments=arguments, environment=environment):
                self.assert_refused(arguments, said, environment)

    def test_the_root_folder(self):
        # Where the check fails, nothing may reach /bin: as root, the install
        # runs where / is mounted read-only; anyone else may not write there.
        if os.geteuid() == 0 and run(["unshare", "--mount", "true"]).returncode != 0:
            self.skipTest("as root, needs a mount namespace of its own, which a chroot lacks")
        for prefix in ["/", "//"]:
            with self.subTest(prefix=prefix):
                self.assert_refused(["--prefix", prefix],
                                    "the prefix / would put the program in /bin",
                                    read_only_root=os.geteuid() == 0)


if __name__ == "__main__":
    unittest.main()
