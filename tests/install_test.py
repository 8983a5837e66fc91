"""The install and its uninstall, as whoever runs the tests: an install and
its uninstall leave a prefix as it was, under every spelling of a prefix
that works; what the uninstall leaves stays named in its record until it is
dealt with; an install that cannot complete writes nothing; a stop after any
command that writes is cleared by running the same command again; the
uninstall removes nothing outside the prefix. install_as_root_test.py holds
what needs root."""

import os
import shutil
import signal
import stat
import subprocess
import unittest
from pathlib import Path

from install_support import (BUILD, CMAKE, COPYRIGHT, FOLDERS, INSTALLED, PROGRAM, RECORD,
                             SOURCE, SYSTEM_PREFIXES, SYSTEM_REFUSAL, UNINSTALLER, ScratchTest,
                             install, record, tree, uninstall)

# The commands that write, each a step after which a stop can come.
WRITERS = ["install", "mv", "mkdir", "rm", "rmdir"]


def modes(root):
    return {path: oct(stat.S_IMODE((Path(root) / path).lstat().st_mode)) for path in tree(root)}


def odd(name):
    """A name with bytes that are no UTF-8 or are control bytes, as a str
    that subprocess turns back into those bytes."""
    return os.fsdecode(name)


class RoundTrip(ScratchTest):
    def test_installs_then_the_uninstall_leave_the_prefix_as_it_was(self):
        # Each row: the prefix's spellings for the installs, in turn, then
        # the uninstall's; the umask and the environment.
        (self.scratch / "real").mkdir()
        (self.scratch / "link").symlink_to("real")
        (self.scratch / "work").mkdir()
        plain = self.scratch / "p"
        rows = [
            ("again, spelled otherwise and stripped",
             [plain, f"{plain}/", f"{self.scratch}/gone/../p/.", (plain, "--strip")], plain,
             0o022, {}),
            ("through a link, uninstalled by the real path", [self.scratch / "link"],
             self.scratch / "real", 0o022, {}),
            ("letters outside ASCII and a space", [self.scratch / "ünï tools"],
             self.scratch / "ünï tools", 0o022, {}),
            *[(f"bytes {name!r}", [self.scratch / odd(name)], self.scratch / odd(name), 0o022, {})
              for name in [b"a\x01b", b"a\rb", b"a\xffb", b"a\nb"]],
            ("relative to where it runs", ["../p"], plain, 0o022, {}),
            ("a strict umask", [plain], plain, 0o077, {}),
            ("no umask", [plain], plain, 0o000, {}),
            *[(f"DESTDIR {destdir!r}", [plain], plain, 0o022, {"DESTDIR": destdir})
              for destdir in ["", "/", "/.", "//"]],
            ("CMAKE_INSTALL_MODE=SYMLINK", [plain], plain, 0o022,
             {"CMAKE_INSTALL_MODE": "SYMLINK"}),
        ]
        for name, spellings, uninstalled, umask, environment in rows:
            with self.subTest(name):
                before = tree(self.scratch)
                for spelling in spellings:
                    spelling = spelling if isinstance(spelling, tuple) else (spelling,)
                    self.ok(install(*spelling, cwd=self.scratch / "work", umask=umask,
                                    environment=environment))
                self.assert_installed(uninstalled)
                self.assertEqual(record(uninstalled),
                                 sorted(INSTALLED + [path for path in FOLDERS if path != "."]
                                        + ["."] * (uninstalled != self.scratch / "real")))
                # Whatever the umask: copies, readable by all, never wider.
                for path, mode in modes(uninstalled).items():
                    executable = (Path(uninstalled) / path).is_dir() or path.startswith("bin/")
                    self.assertEqual(mode, "0o755" if executable else "0o644", path)
                done = uninstall(uninstalled)
                self.ok(done)
                self.assertEqual(tree(self.scratch), before)
                self.assertNotIn("Left in place", done.stdout)

    def test_a_moved_prefix_is_cleared_from_where_it_stands(self):
        before = tree(self.scratch)
        for again in [False, True]:
            with self.subTest(installed_again_there=again):
                self.ok(install(self.scratch / "p"))
                (self.scratch / "p").rename(self.scratch / "moved")
                if again:
                    self.ok(install(self.scratch / "moved"))
                self.ok(uninstall(self.scratch / "moved"))
                self.assertEqual(tree(self.scratch), before)

    def test_a_staged_install_records_nothing(self):
        # A packager's tree with folders of its own: they keep their modes,
        # and the folders that the install makes are 0755.
        stage = self.scratch / "stage"
        (stage / "usr/share").mkdir(parents=True)
        (stage / "usr/share").chmod(0o700)
        self.ok(install("/usr", environment={"DESTDIR": f"{stage}//"}, umask=0o077))
        self.assertEqual([path for path in tree(stage / "usr") if (stage / "usr" / path).is_file()],
                         sorted(INSTALLED))
        self.assertEqual({path: mode for path, mode in modes(stage).items()
                          if path in ["usr/share", "usr/bin", "usr/share/doc"]},
                         {"usr/share": "0o700", "usr/bin": "0o755", "usr/share/doc": "0o755"})


class WhatIsLeft(ScratchTest):
    """What the uninstall may not remove stays, and stays named in the record;
    once the user has dealt with it, the uninstall run again finishes."""

    def setUp(self):
        super().setUp()
        self.prefix = self.scratch / "p"
        self.outside = self.scratch / "outside"
        self.outside.mkdir()

    def test_the_uninstall_keeps_what_it_leaves_named_until_it_is_dealt_with(self):
        before = tree(self.scratch)
        prefix = self.prefix
        self.ok(install(prefix))
        changelog = prefix / "share/doc/bst-get-size/changelog.gz"
        (prefix / PROGRAM).write_bytes(b"#!/bin/sh\n")
        (prefix / "share/doc/bst-get-size/notes").write_text("the user's own\n")
        (prefix / COPYRIGHT).unlink()
        (prefix / COPYRIGHT).mkdir()
        # A link to a copy of the very file: judged by where it stands.
        shutil.copy(changelog, self.outside / "changelog.gz")
        changelog.unlink()
        changelog.symlink_to(self.outside / "changelog.gz")
        (prefix / "share/bst-get-size/mine").write_text("the user's own\n")
        shutil.rmtree(prefix / "share/man")
        done = uninstall(prefix)
        self.ok(done)
        left = [PROGRAM, COPYRIGHT, "share/doc/bst-get-size/changelog.gz", "bin", "share/doc",
                "share/doc/bst-get-size"]
        for path in left + ["share/bst-get-size/mine"]:
            self.assertIn(f" {prefix / path}\n", f"{done.stdout}\n")
        self.assertEqual(record(prefix), sorted(left + [".", "share", "share/bst-get-size"]))
        self.assertEqual(tree(self.outside), ["changelog.gz"])
        for path in [PROGRAM, changelog, "share/doc/bst-get-size/notes", "share/bst-get-size/mine"]:
            (prefix / path).unlink()
        (prefix / COPYRIGHT).rmdir()
        self.ok(uninstall(prefix))
        self.assertEqual(tree(self.scratch), sorted(before + ["outside/changelog.gz"]))

    def test_an_edited_file_then_each_recovery(self):
        before = tree(self.scratch)
        program = self.prefix / PROGRAM
        built = (Path(BUILD) / "bst-get-size").read_bytes()
        for recovery in ["remove it", "install again", "install again, its time put back"]:
            with self.subTest(recovery):
                self.ok(install(self.prefix))
                times = program.stat()
                program.write_bytes(built[:-1] + bytes([built[-1] ^ 1]))
                if recovery == "remove it":
                    self.assertIn(str(program), self.ok(uninstall(self.prefix)))
                    self.assertIn(PROGRAM, record(self.prefix))
                    program.unlink()
                else:
                    if "time" in recovery:
                        os.utime(program, ns=(times.st_atime_ns, times.st_mtime_ns))
                    self.ok(install(self.prefix))
                    self.assertEqual(program.read_bytes(), built)
                self.ok(uninstall(self.prefix))
                self.assertEqual(tree(self.scratch), before)

    def test_a_reinstall_after_part_was_removed_records_all_it_made(self):
        before = tree(self.scratch)
        self.ok(install(self.prefix))
        shutil.rmtree(self.prefix / "share/man")
        self.ok(install(self.prefix))
        self.ok(uninstall(self.prefix))
        self.assertEqual(tree(self.scratch), before)


class Refused(ScratchTest):
    """An install that could not complete, or that its uninstall could not
    clear, writes nothing: not in the prefix, not where it runs."""

    def assert_refused(self, prefix, *words, environment=None, cwd=None):
        before = tree(self.scratch)
        done = install(prefix, environment=environment, cwd=cwd or self.scratch)
        self.refused(done, "Nothing installed:", *words)
        self.assertEqual(tree(self.scratch), before)

    def test_what_cannot_be_installed_or_cleared(self):
        scratch = self.scratch
        (scratch / "file").write_text("a file\n")
        (scratch / "outside").mkdir()
        (scratch / "stow/share").mkdir(parents=True)
        (scratch / "stow/share/man").symlink_to(scratch / "outside")
        (scratch / "work").mkdir()
        carry = "CMake cannot carry a ;, [, ] or \\"
        in_the_way = "stands where the install puts"
        rows = [("~/.local", "a ~ means the home folder"), ("~", "a ~ means"),
                (f"{scratch}/~/tools", "a ~ means"),
                *[(f"{scratch}/a{c}b", carry) for c in ";[]\\"],
                (f"{scratch}/{'n' * 256}", "File name too long"),
                (f"{scratch}/file", in_the_way), (f"{scratch}/file/p", in_the_way),
                (f"{scratch}/a/b/c", f"{scratch}/a/b does not exist", f"mkdir -p {scratch}/a/b"),
                (f"{scratch}/stow", f"{scratch}/stow/share/man/man1/bst-draw.1.gz leads "
                 f"out of the prefix, to {scratch}/outside/man1/bst-draw.1.gz")]
        # A folder, a link or a dangling link where a file goes.
        for path in INSTALLED + [RECORD, UNINSTALLER]:
            for kind in ["folder", "link", "dangling link"]:
                prefix = scratch / f"in-the-way-{len(rows)}"
                (prefix / path).parent.mkdir(parents=True)
                if kind == "folder":
                    (prefix / path).mkdir()
                else:
                    (prefix / path).symlink_to(scratch / ("file" if kind == "link" else "gone"))
                rows.append((prefix, f"{prefix / path}", in_the_way))
        for prefix, *words in rows:
            with self.subTest(prefix=prefix):
                self.assert_refused(prefix, *words)
        with self.subTest("DESTDIR"):
            self.assert_refused("/usr", "a ~ means", environment={"DESTDIR": "~/stage"})
        # From any folder, / is /, and Debian's: nothing is made where it runs.
        if os.geteuid() != 0:
            for system in SYSTEM_PREFIXES:
                with self.subTest(system=system):
                    self.assert_refused(system, SYSTEM_REFUSAL, cwd=scratch / "work")


class WithStandIns(ScratchTest):
    """Runs the install and the uninstall with each command that writes
    behind a stand-in, tests/stand_in.sh, that notes it and can stop the
    run there."""

    def setUp(self):
        super().setUp()
        self.commands = self.scratch / "commands"
        self.commands.mkdir()
        shutil.copy(SOURCE / "tests/stand_in.sh", self.commands / "stand-in")
        (self.commands / "stand-in").chmod(0o755)
        for name in WRITERS:
            (self.commands / name).symlink_to("stand-in")
        self.log = self.scratch / "log"
        self.log.write_text("")
        self.prefix = self.scratch / "prefix"

    def start(self, command, umask=-1, **environment):
        """command in a session of its own, so that the stand-in's signal
        reaches it and what it runs, and not the tests."""
        self.log.write_text("")
        path = os.environ["PATH"]
        variables = {**os.environ, "PATH": f"{self.commands}:{path}", "BST_REAL_PATH": path,
                     "BST_LOG": str(self.log), **environment}
        variables.pop("DESTDIR", None)
        return subprocess.run([str(part) for part in command], env=variables, cwd="/",
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, umask=umask,
                              start_new_session=True, timeout=60, check=False)

    def logged(self):
        return self.log.read_text().splitlines()


class StopAndRunAgain(WithStandIns):
    def stop_after_each_write(self, command, then):
        """Runs `command` stopped by Ctrl-C and by a kill after its first
        command that writes, its second and so on, each followed by `then`,
        until it runs to its end."""
        step = 1
        while True:
            for name in ["INT", "KILL"]:
                stopped = self.start(command, BST_STOP_AT=str(step), BST_SIGNAL=name)
                if stopped.returncode == 0:
                    self.assertGreater(step, 2, stopped.stdout)
                    return
                self.assertEqual(stopped.returncode, -getattr(signal, f"SIG{name}"),
                                 stopped.stdout)
                with self.subTest(step=step, signal=name, command=self.logged()[-1]):
                    then()
            step += 1

    def install_command(self):
        return [CMAKE, "--install", BUILD, "--prefix", self.prefix]

    def test_a_stopped_install_is_cleared_by_running_it_again_then_the_uninstall(self):
        before = tree(self.scratch)

        def run_again_then_uninstall():
            self.ok(install(self.prefix))
            self.ok(uninstall(self.prefix))
            self.assertEqual(tree(self.scratch), before)

        self.stop_after_each_write(self.install_command(), run_again_then_uninstall)

    def test_a_stopped_reinstall_leaves_the_record_whole(self):
        # The same build again: the uninstall alone clears it, whatever the
        # stop left of the record before.
        before = tree(self.scratch)

        def uninstall_then_install():
            self.ok(uninstall(self.prefix))
            self.assertEqual(tree(self.scratch), before)
            self.ok(install(self.prefix))

        self.ok(install(self.prefix))
        self.stop_after_each_write(self.install_command(), uninstall_then_install)

    def test_a_stopped_uninstall_finishes_when_run_again(self):
        # Over an install that leaves something, and one that leaves nothing.
        before = tree(self.scratch)
        for mine in [True, False]:
            def run_again():
                done = uninstall(self.prefix)
                if mine:
                    self.ok(done)
                    (self.prefix / "bin/mine").unlink()
                    done = uninstall(self.prefix)
                if (self.prefix / UNINSTALLER).exists() or done.returncode == 0:
                    self.ok(done)
                self.assertEqual(tree(self.scratch), before)
                self.ok(install(self.prefix))
                if mine:
                    (self.prefix / "bin/mine").write_text("the user's own\n")

            with self.subTest(leaves_something=mine):
                self.ok(install(self.prefix))
                if mine:
                    (self.prefix / "bin/mine").write_text("the user's own\n")
                self.stop_after_each_write([CMAKE, "-P", self.prefix / UNINSTALLER], run_again)
                if mine:
                    (self.prefix / "bin/mine").unlink()
                    self.ok(uninstall(self.prefix))
                self.assertEqual(tree(self.scratch), before)

    def test_folders_and_files_are_written_under_the_umask_022(self):
        # Whatever the caller's umask: nothing is ever wider than 0755.
        done = self.start(self.install_command(), umask=0)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual({line.split()[1] for line in self.logged()}, {"0022"})
        self.ok(uninstall(self.prefix))


class UninstallRefused(ScratchTest):
    def test_a_record_that_names_what_lies_outside_the_prefix_removes_nothing(self):
        prefix, outside = self.scratch / "prefix", self.scratch / "outside"
        outside.mkdir()
        victim = outside / "victim"
        victim.write_text("someone else's\n")
        self.ok(install(prefix))
        (prefix / "share/link").symlink_to(outside)
        text = (prefix / RECORD).read_text()
        hash_of_victim = subprocess.run(["sha256sum", victim], capture_output=True, text=True,
                                        check=True).stdout.split()[0]
        for line, words in [(f"file {hash_of_victim} ../outside/victim", "leads out of the prefix"),
                            (f"file {hash_of_victim} share/../../outside/victim",
                             "leads out of the prefix"),
                            ("folder ..", "leads out of the prefix"),
                            (f"file {hash_of_victim} share/link/victim", "leads out of the prefix"),
                            ("file bin/bst-get-size", "holds a line that is no entry")]:
            with self.subTest(line=line):
                (prefix / RECORD).write_text(f"{text}{line}\n")
                before = tree(self.scratch)
                self.refused(uninstall(prefix), "Nothing removed:", words)
                self.assertEqual(tree(self.scratch), before)
        (prefix / RECORD).write_text(text)
        (prefix / "share/link").unlink()
        self.ok(uninstall(prefix))
        self.assertEqual(tree(self.scratch), ["outside", "outside/victim"])

    def test_without_its_record_it_says_so(self):
        self.ok(install(self.scratch))
        (self.scratch / RECORD).unlink()
        before = tree(self.scratch)
        self.refused(uninstall(self.scratch), "Nothing removed: no install is recorded")
        self.assertEqual(tree(self.scratch), before)


class EarlierReleases(ScratchTest):
    """1.6.0 and 1.7.0 recorded absolute paths, and kept their rules in
    checks.cmake: an update from either clears."""

    def test_an_update_from_an_absolute_record_clears(self):
        prefix = self.scratch / "prefix"
        for update in ["uninstall", "install then uninstall"]:
            with self.subTest(update):
                self.ok(install(prefix))
                record_file = prefix / RECORD
                lines = record_file.read_text().splitlines()
                absolute = [" ".join([*line.split(" ")[:-1], os.path.normpath(
                    f"{prefix}/{line.split(' ')[-1]}")]) for line in lines]
                record_file.write_text("\n".join(absolute) + "\n")
                (prefix / "share/bst-get-size/checks.cmake").write_text("1.7.0's rules\n")
                if update != "uninstall":
                    self.ok(install(prefix))
                    self.assertEqual(sorted(record_file.read_text().splitlines()), sorted(lines))
                self.ok(uninstall(prefix))
                self.assertEqual(tree(self.scratch), [])


if __name__ == "__main__":
    unittest.main()
