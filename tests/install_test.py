"""The install and its uninstall, as whoever runs the tests: an install and
its uninstall leave a prefix as it was, under every spelling of a prefix
that works; an install that cannot complete writes nothing; a stop at any
step is cleared by running the same command again; one install or
uninstall into a prefix at a time; the uninstall removes nothing that the
installs did not put there, nothing outside the prefix and nothing of a
Debian package's. install_as_root_test.py holds what needs root."""

import os
import shutil
import signal
import stat
import subprocess
import time
import unittest
from pathlib import Path

from install_support import (COPYRIGHT, PROGRAM, SYSTEM_PREFIXES, SYSTEM_REFUSAL, BUILD, CHECKS, CMAKE, FOLDERS, INSTALLED, RECORD, SOURCE,
                             UNINSTALLER, ScratchTest, install, run, said, tree, uninstall)

# The commands that the install and the uninstall run, each a step at which
# a stop can come.
COMMANDS = ["id", "test", "stat", "find", "sh", "mkdir", "rm", "rmdir", "chown", "dpkg-query"]


def modes(root):
    return {path: oct(stat.S_IMODE((Path(root) / path).lstat().st_mode)) for path in tree(root)}


class RoundTrip(ScratchTest):
    def test_installs_then_the_uninstall_leave_the_prefix_as_it_was(self):
        # Each row: the prefix's spellings for the installs, in turn, then
        # the uninstall's; what exists before; the umask and DESTDIR.
        (self.scratch / "real").mkdir()
        (self.scratch / "link").symlink_to("real")
        (self.scratch / "work").mkdir()
        plain = self.scratch / "p"
        rows = [
            ("again, spelled otherwise and stripped",
             [plain, f"{plain}/", f"{self.scratch}/gone/../p/.", (plain, "--strip")], plain, 0o022, None),
            ("through a link, uninstalled by the real path", [self.scratch / "link"],
             self.scratch / "real", 0o022, None),
            ("letters outside ASCII and a space", [self.scratch / "ünï tools"],
             self.scratch / "ünï tools", 0o022, None),
            ("relative to where it runs", ["../p"], plain, 0o022, None),
            ("a strict umask", [plain], plain, 0o077, None),
            ("no umask", [plain], plain, 0o000, None),
            ("DESTDIR empty", [plain], plain, 0o022, ""),
            ("DESTDIR /", [plain], plain, 0o022, "/"),
        ]
        for name, spellings, uninstalled, umask, destdir in rows:
            with self.subTest(name):
                before = tree(self.scratch)
                for spelling in spellings:
                    spelling = spelling if isinstance(spelling, tuple) else (spelling,)
                    self.ok(install(*spelling, cwd=self.scratch / "work", umask=umask,
                                    environment=None if destdir is None else {"DESTDIR": destdir}))
                self.assert_installed(uninstalled)
                record = (Path(uninstalled) / RECORD).read_text(encoding="utf-8").splitlines()
                paths = [line.split(" ", 2)[-1] if line.startswith("file ") else line[7:]
                         for line in record]
                self.assertEqual(len(paths), len(set(paths)), record)
                self.assertEqual(len([line for line in record if line.startswith("file ")]),
                                 len(INSTALLED), record)
                # Whatever the umask: readable by all, never wider.
                for path, mode in modes(uninstalled).items():
                    executable = (Path(uninstalled) / path).is_dir() or path.startswith("bin/")
                    self.assertEqual(mode, "0o755" if executable else "0o644", path)
                done = uninstall(uninstalled)
                self.ok(done)
                self.assertEqual(tree(self.scratch), before)
                self.assertNotIn("Left in place", done.stdout)

    def test_what_the_installs_did_not_put_there_stays(self):
        # A folder there before, with a mode of its owner's, kept by the
        # install; a file of the user's among the installed ones; and each
        # installed file in turn changed, replaced or removed.
        prefix = self.scratch
        (prefix / "share/doc").mkdir(parents=True)
        (prefix / "share/doc").chmod(0o700)
        self.ok(install(prefix))
        (prefix / "share/doc/bst-get-size/notes").write_text("the user's own\n")
        program, copyright_file, changelog, page = (
            prefix / path for path in ["bin/bst-get-size", "share/doc/bst-get-size/copyright",
                                       "share/doc/bst-get-size/changelog.gz",
                                       "share/man/man1/bst-get-size.1.gz"])
        program.write_bytes(b"#!/bin/sh\n")
        copyright_file.unlink()
        copyright_file.mkdir()
        changelog.unlink()
        changelog.symlink_to(self.scratch / "gone")
        shutil.rmtree(page.parent)
        done = uninstall(prefix)
        self.ok(done)
        for words in [f"Left in place, changed since the install: {program}",
                      f"Left in place, now a folder: {copyright_file}",
                      f"Left in place, now a symbolic link: {changelog}",
                      f"Already gone: {page}",
                      f"Left in place, not empty: {prefix}/share/doc/bst-get-size"]:
            self.assertIn(words, said(done))
        self.assertEqual(tree(prefix), ["bin", "bin/bst-get-size", "share", "share/doc",
                                        "share/doc/bst-get-size",
                                        "share/doc/bst-get-size/changelog.gz",
                                        "share/doc/bst-get-size/copyright",
                                        "share/doc/bst-get-size/notes"])
        self.assertEqual(modes(prefix)["share/doc"], "0o700")

    def test_a_staged_install_records_nothing(self):
        # A packager's tree with folders of its own: they keep their modes,
        # and the folders that the install makes are 0755.
        stage = self.scratch / "stage"
        (stage / "usr/share").mkdir(parents=True)
        (stage / "usr/share").chmod(0o700)
        self.ok(install("/usr", environment={"DESTDIR": str(stage)}, umask=0o077))
        self.assertEqual([path for path in tree(stage / "usr") if (stage / "usr" / path).is_file()],
                         sorted(INSTALLED))
        self.assertEqual({path: mode for path, mode in modes(stage).items()
                          if path in ["usr/share", "usr/bin", "usr/share/doc"]},
                         {"usr/share": "0o700", "usr/bin": "0o755", "usr/share/doc": "0o755"})


class Refused(ScratchTest):
    """An install that could not complete, or that its uninstall could not
    clear, writes nothing: not in the prefix, not in the build folder."""

    def assert_refused(self, prefix, *words, environment=None, user=None):
        before = tree(self.scratch)
        done = install(prefix, environment=environment, user=user, cwd=self.scratch)
        self.refused(done, "Nothing installed:", *words)
        self.assertNotIn("Installing", done.stdout)
        self.assertEqual(tree(self.scratch), before)

    def test_what_cannot_be_installed_or_cleared(self):
        scratch = self.scratch
        (scratch / "file").write_text("a file\n")
        (scratch / "outside").mkdir()
        (scratch / "stow/share").mkdir(parents=True)
        (scratch / "stow/share/man").symlink_to(scratch / "outside")
        tilde = "holds a ~ that the shell left as it is"
        carry = "CMake cannot carry a path with a ;, [, ], \\ or line feed"
        rows = [("~/.local", tilde), ("~", tilde), (f"{scratch}/~/tools", tilde),
                (f"{scratch}/a;b", carry), (f"{scratch}/a[b", carry), (f"{scratch}/a]b", carry),
                (f"{scratch}/a\\b", carry), (f"{scratch}/a\nb", carry),
                (f"{scratch}/{'n' * 256}", "File name too long"),
                (f"{scratch}/file", f"{scratch}/file stands where the install puts"),
                (f"{scratch}/file/p", f"{scratch}/file stands where the install puts"),
                (f"{scratch}/a/b/c", f"{scratch}/a/b does not exist", f"mkdir -p {scratch}/a/b"),
                (f"{scratch}/stow", f"{scratch}/stow/share/man leads out of the prefix, to "
                 f"{scratch}/outside", f"such as {scratch}/stow/stow/bst-get-size")]
        # A folder, or a link, where any file goes.
        for path in INSTALLED + [RECORD]:
            prefix = scratch / f"in-the-way-{len(rows)}"
            (prefix / path).parent.mkdir(parents=True)
            (prefix / path).mkdir()
            rows.append((prefix, f"{prefix / path} stands where the install puts"))
        for prefix, *words in rows:
            with self.subTest(prefix=prefix):
                self.assert_refused(prefix, *words)
        with self.subTest("DESTDIR"):
            self.assert_refused("/usr", tilde, environment={"DESTDIR": "~/stage"})

    def test_folders_and_files_of_debian_packages(self):
        # By the real path, also through a prefix reached by a link; the
        # system's own dpkg for / and /usr, as a user who may write neither
        # there: the check comes first.
        prefix = self.scratch / "prefix"
        (prefix / "bin").mkdir(parents=True)
        (self.scratch / "link").symlink_to("prefix")
        for owned, spelling in [(prefix / "bin", prefix), (prefix / COPYRIGHT, prefix),
                                (prefix / "bin", self.scratch / "link")]:
            with self.subTest(owned=owned, spelling=spelling):
                self.assert_refused(spelling, f"{owned} belongs to the Debian package "
                                    "bst-get-size", "install into /usr/local",
                                    environment=fake_dpkg_database(self.scratch, [owned]))
        # As root, install_as_root_test.py runs these as another user.
        if os.geteuid() != 0:
            for system in SYSTEM_PREFIXES:
                with self.subTest(system=system):
                    self.assert_refused(system, SYSTEM_REFUSAL)


def fake_dpkg_database(folder, owned):
    """A dpkg database, in folder/dpkg, in which the package bst-get-size
    owns the paths `owned`: DPKG_ADMINDIR names it for dpkg-query."""
    database = Path(folder) / "dpkg"
    shutil.rmtree(database, ignore_errors=True)
    (database / "info").mkdir(parents=True)
    (database / "updates").mkdir()
    (database / "available").write_text("")
    (database / "status").write_text(
        "Package: bst-get-size\nStatus: install ok installed\nPriority: optional\n"
        "Section: utils\nMaintainer: Jane Doe <jane@example.org>\nArchitecture: all\n"
        "Version: 1.0.0\nDescription: a package of the program\n\n")
    (database / "info/bst-get-size.list").write_text("".join(f"{path}\n" for path in owned))
    return {"DPKG_ADMINDIR": str(database)}


class WithStandIns(ScratchTest):
    """Runs the install and the uninstall with each command they run behind
    a stand-in, tests/stand_in.sh, that notes it and can stop or hold the
    run there."""

    def setUp(self):
        super().setUp()
        self.commands = self.scratch / "commands"
        self.commands.mkdir()
        shutil.copy(SOURCE / "tests/stand_in.sh", self.commands / "stand-in")
        (self.commands / "stand-in").chmod(0o755)
        for name in COMMANDS:
            (self.commands / name).symlink_to("stand-in")
        self.log = self.scratch / "log"
        self.log.write_text("")
        self.prefix = self.scratch / "prefix"

    def start(self, command, umask=-1, **environment):
        """command in a session of its own, so that the stand-in's interrupt
        reaches it and what it runs, and not the tests."""
        self.log.write_text("")
        path = os.environ["PATH"]
        variables = {**os.environ, "PATH": f"{self.commands}:{path}", "BST_REAL_PATH": path,
                     "BST_LOG": str(self.log), **environment}
        variables.pop("DESTDIR", None)
        return subprocess.Popen([str(part) for part in command], env=variables, cwd="/",
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, umask=umask,
                                start_new_session=True)

    def install_command(self):
        return [CMAKE, "--install", BUILD, "--prefix", self.prefix]

    def uninstall_command(self):
        return [CMAKE, "-P", self.prefix / UNINSTALLER]

    def logged(self):
        return self.log.read_text().splitlines()


class StopAndRunAgain(WithStandIns):
    def stop_after_each_step(self, command, then):
        """Runs `command` stopped after its first command, its second and so
        on, each followed by `then`, until it runs to its end."""
        step = 1
        while True:
            stopped = self.start(command, BST_STOP_AT=str(step))
            output = stopped.communicate(timeout=60)[0]
            if stopped.returncode == 0:
                self.assertGreater(step, 1, output)
                return
            self.assertEqual(stopped.returncode, -signal.SIGINT, output)
            with self.subTest(step=step, command=self.logged()[-1]):
                then()
            step += 1

    def test_a_stopped_install_is_cleared_by_running_it_again_then_the_uninstall(self):
        # Into a new prefix, and over an earlier install.
        before = tree(self.scratch)
        for earlier in [False, True]:
            with self.subTest(earlier_install=earlier):
                def run_again_then_uninstall():
                    self.ok(install(self.prefix))
                    self.ok(uninstall(self.prefix))
                    self.assertEqual(tree(self.scratch), before)
                    if earlier:
                        self.ok(install(self.prefix))

                if earlier:
                    self.ok(install(self.prefix))
                self.stop_after_each_step(self.install_command(), run_again_then_uninstall)
                if earlier:
                    self.ok(uninstall(self.prefix))

    def test_a_stopped_uninstall_finishes_when_run_again(self):
        before = tree(self.scratch)

        def run_again():
            done = uninstall(self.prefix)
            if (self.prefix / UNINSTALLER).exists() or done.returncode == 0:
                self.ok(done)
            self.assertEqual(tree(self.scratch), before)
            self.ok(install(self.prefix))

        self.ok(install(self.prefix))
        self.stop_after_each_step(self.uninstall_command(), run_again)

    def test_folders_are_made_0755_whatever_the_umask_never_wider(self):
        # Each made by mkdir under the umask 022, none by CMake under the
        # user's umask and then changed: no other user can plant anything in
        # them, even for a moment.
        process = self.start(self.install_command(), umask=0)
        output = process.communicate(timeout=60)[0]
        self.assertEqual(process.returncode, 0, output)
        made = [line.split() for line in self.logged() if line.startswith("mkdir ")]
        self.assertEqual([line[1] for line in made], ["0022"] * len(made))
        self.assertEqual(sorted(path for line in made for path in line[4:]),
                         sorted(str(self.prefix / path).rstrip("/.") for path in FOLDERS))
        self.ok(uninstall(self.prefix))


class OneAtATime(WithStandIns):
    def test_a_second_run_into_the_same_prefix_waits_for_the_first(self):
        # The first held once it has the lock, the second started and seen
        # waiting, then the first let go: both end well, and nothing is left
        # unrecorded, so that the uninstall clears everything.
        hold = self.scratch / "hold"
        for installed, first, second, held_at in [(False, "install", "install", "test"),
                                                  (True, "install", "uninstall", "test"),
                                                  (True, "uninstall", "install", "rm")]:
            with self.subTest(first=first, second=second):
                if installed:
                    self.ok(install(self.prefix))
                hold.write_text("")
                one = self.start(getattr(self, f"{first}_command")(), BST_HOLD_AT=held_at,
                                 BST_HOLD=str(hold))
                reached = Path(f"{hold}.reached")
                deadline = time.monotonic() + 30
                while not reached.exists() and time.monotonic() < deadline:
                    time.sleep(0.02)
                two = self.start(getattr(self, f"{second}_command")())
                # Up to the line that says it waits, or to its end; however
                # slow the machine, the first holds on meanwhile.
                said_before = ""
                while line := two.stdout.readline():
                    said_before += line
                    if line.startswith("-- Waiting"):
                        break
                self.assertIsNone(two.poll(), "the second did not wait")
                hold.unlink()
                reached.unlink()
                for process in [one, two]:
                    output = process.communicate(timeout=60)[0]
                    self.assertEqual(process.returncode, 0, output)
                output = said_before + output
                self.assertIn("Waiting for the other install or uninstall", output)
                if second == "install":
                    self.assert_installed(self.prefix)
                    self.ok(uninstall(self.prefix))
                self.assertFalse(self.prefix.exists(), tree(self.prefix))


class UninstallRefused(ScratchTest):
    def test_a_record_that_names_what_lies_outside_the_prefix_removes_nothing(self):
        prefix, outside = self.scratch / "prefix", self.scratch / "outside"
        outside.mkdir()
        victim = outside / "victim"
        victim.write_text("someone else's\n")
        self.ok(install(prefix))
        (prefix / "share/link").symlink_to(outside)
        record = (prefix / RECORD).read_text()
        hash_of_victim = subprocess.run(["sha256sum", victim], capture_output=True, text=True,
                                        check=True).stdout.split()[0]
        for line, words in [(f"file {hash_of_victim} {victim}", "names what lies outside"),
                            (f"file {hash_of_victim} {prefix}/share/../../outside/victim",
                             "names what lies outside"),
                            (f"folder {self.scratch}", "names what lies outside"),
                            (f"file {hash_of_victim} {prefix}/share/link/victim",
                             "names what lies outside"),
                            (f"file {prefix}/bin/bst-get-size", "holds a line that is no entry")]:
            with self.subTest(line=line):
                (prefix / RECORD).write_text(f"{record}{line}\n")
                before = tree(self.scratch)
                self.refused(uninstall(prefix), "Nothing removed:", words)
                self.assertEqual(tree(self.scratch), before)
        (prefix / RECORD).write_text(record)
        (prefix / "share/link").unlink()
        self.ok(uninstall(prefix))
        self.assertEqual(tree(self.scratch), ["outside", "outside/victim"])

    def test_without_its_record_it_says_so(self):
        self.ok(install(self.scratch))
        (self.scratch / RECORD).unlink()
        before = tree(self.scratch)
        self.refused(uninstall(self.scratch), "Nothing removed: no install is recorded")
        self.assertEqual(tree(self.scratch), before)

    def test_what_a_debian_package_took_over_since_stays(self):
        # Judged by the real path, through either spelling of the prefix.
        (self.scratch / "real").mkdir()
        (self.scratch / "link").symlink_to("real")
        for installed, uninstalled in [("link", "real"), ("real", "link")]:
            with self.subTest(installed=installed):
                self.ok(install(self.scratch / installed))
                owned = self.scratch / "real" / PROGRAM
                done = uninstall(self.scratch / uninstalled,
                                 environment=fake_dpkg_database(self.scratch, [owned]))
                self.ok(done)
                self.assertIn(f"Left in place, a Debian package's: {self.scratch / installed}/"
                              f"{PROGRAM}", said(done))
                self.assertEqual(tree(self.scratch / "real"), ["bin", PROGRAM])
                shutil.rmtree(self.scratch / "real/bin")
                shutil.rmtree(self.scratch / "dpkg")


class EarlierReleases(ScratchTest):
    """1.6.0, the release before this one, shares the record's form."""

    RELEASE = "3f45881"  # the last commit of 1.6.0

    def earlier(self, name):
        done = run(["git", "-C", SOURCE, "show", f"{self.RELEASE}:cmake/{name}"])
        if done.returncode != 0:
            self.skipTest(f"1.6.0's {name} is not in this clone's history")
        return done.stdout

    def test_going_back_to_1_6_0_its_uninstall_clears_this_install(self):
        prefix = self.scratch / "prefix"
        self.ok(install(prefix))
        for name, path in [("uninstall.cmake", UNINSTALLER), ("checks.cmake", CHECKS)]:
            (prefix / path).write_text(self.earlier(name))
        self.ok(uninstall(prefix))
        self.assertEqual(tree(self.scratch), [])

    def test_the_uninstall_clears_what_a_stopped_1_6_0_install_left(self):
        prefix = self.scratch / "prefix"
        self.ok(install(prefix))
        for name in ["install-record.txt.new", "uninstall.cmake.new", "checks.cmake.new",
                     "bst-get-size.stripped.new"]:
            (prefix / "share/bst-get-size" / name).write_text("left by 1.6.0\n")
        self.ok(uninstall(prefix))
        self.assertEqual(tree(self.scratch), [])


if __name__ == "__main__":
    unittest.main()
