"""The install and its uninstall as root: root installs from another user's
build folder and leaves it to that user; root's install is refused exactly
where root's uninstall would refuse; each refusal's advice, followed,
clears everything; and a disk that fills midway, or a file system that may
not be changed, leaves what the documented recovery clears. Run as any other
user, it exits with status 77, which CTest reports as skipped."""

import os
import pty
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from install_support import (BUILD, CHECKS, CMAKE, CPACK, INSTALLED, RECORD, SOURCE,
                             UNINSTALLER, install, old_record, plant_old_install, run, tree,
                             uninstall)

# Another user than root, for all the tests.
OWNER = f"bst-owner-{os.getpid()}"
PAGE = os.sysconf("SC_PAGESIZE")


def setUpModule():
    subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", OWNER],
                   check=True)
    unittest.addModuleCleanup(subprocess.run, ["userdel", OWNER], check=True)
    # The folders that the tests make are for other users to enter, whatever
    # the umask of whoever runs them; the install's own modes under a strict
    # umask are install_test.py's.
    unittest.addModuleCleanup(os.umask, os.umask(0o022))


def cmake_says(message):
    """message(FATAL_ERROR) text as CMake prints it: each line indented by two."""
    return "\n".join(f"  {line}" for line in message.split("\n"))


def refusal_as_root(path, owner):
    """Why root's install into a folder of `owner`'s at `path` is refused."""
    return (f" Nothing installed: {path} is {owner}'s, and neither {owner}'s uninstall\n"
            f" nor root's would remove root's files in it: install as {owner}, the same "
            "command without sudo")


class AsRoot(unittest.TestCase):
    def setUp(self):
        # A folder of root's that anyone may enter.
        self.scratch = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.scratch)
        self.scratch.chmod(0o755)

    def ok(self, done):
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout

    def sh(self, *command):
        subprocess.run([str(part) for part in command], check=True)

    def mount_tmpfs(self, folder, size):
        folder.mkdir()
        self.sh("mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder)
        self.addCleanup(self.sh, "umount", folder)


@unittest.skipUnless(shutil.which("dpkg-shlibdeps") and shutil.which("file"),
                     "the package needs dpkg-dev and file")
class FromAnotherUsersBuild(AsRoot):
    """The scratch user owns a copy of the source and its build folder; root
    installs from it into a prefix of root's own."""

    def setUp(self):
        super().setUp()
        self.source = self.scratch / "source"
        shutil.copytree(SOURCE, self.source, ignore=shutil.ignore_patterns(".git", "build*"))
        self.home = self.scratch / "home"
        self.home.mkdir()
        self.sh("chown", "-R", f"{OWNER}:", self.source, self.home)

    def as_owner(self, command, cwd=None):
        return run(["env", f"HOME={self.home}", *command], user=OWNER, cwd=cwd or self.source)

    def assert_build_folder_is_the_owners(self):
        uid = pwd.getpwnam(OWNER).pw_uid
        build = self.source / "build"
        others = [str(path.relative_to(build)) for path in build.rglob("*")
                  if path.lstat().st_uid != uid]
        self.assertEqual(others, [])

    def test_the_owner_packages_installs_and_uninstalls_and_root_uninstalls_without_the_clone(self):
        """The README's order for someone with sudo who updates a clone
        where 1.2.0 was installed as root: build, install as root, then make
        the package, install into ~/.local (with sudo by mistake first) and
        uninstall it, all as the build folder's owner; then delete the clone
        and uninstall as root."""
        root_prefix, own_prefix = self.scratch / "usr-local", self.home / ".local"
        build = self.source / "build"
        self.ok(self.as_owner([CMAKE, "--preset", "default", "-DBST_BUILD_TESTS=OFF",
                               "-DBST_BUILD_BENCHMARKS=OFF"]))
        self.ok(self.as_owner([CMAKE, "--build", "--preset", "default"]))
        # What 1.2.0's install as root left: its record and the manifest,
        # both root's.
        root_prefix.mkdir()
        old_record(build, root_prefix, *plant_old_install(root_prefix))
        (build / "install_manifest.txt").write_text("")
        for options in [["--strip"], ["--component", "Unspecified"]]:
            self.ok(run([CMAKE, "--install", "build", "--prefix", str(root_prefix), *options],
                        cwd=self.source))
            self.assert_build_folder_is_the_owners()

        self.ok(self.as_owner([CPACK, "-G", "DEB"], cwd=build))
        (package,) = build.glob("*.deb")
        contents = self.ok(self.as_owner(["dpkg-deb", "--contents", str(package)]))
        self.assertEqual(sorted(line.split()[-1] for line in contents.splitlines()),
                         ["./usr/", "./usr/bin/", f"./usr/{INSTALLED[0]}", "./usr/share/",
                          "./usr/share/doc/", "./usr/share/doc/bst-get-size/",
                          f"./usr/{INSTALLED[2]}", f"./usr/{INSTALLED[1]}", "./usr/share/man/",
                          "./usr/share/man/man1/", f"./usr/{INSTALLED[3]}"])
        # With sudo into the owner's own folder: refused before anything is
        # written, with what to do instead.
        done = run([CMAKE, "--install", "build", "--prefix", str(own_prefix)], cwd=self.source)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn(cmake_says(refusal_as_root(self.home, OWNER)), done.stderr)
        self.assertEqual(tree(self.home), [])
        self.assert_build_folder_is_the_owners()
        for options in [[], ["--component", "Unspecified"]]:
            self.ok(self.as_owner([CMAKE, "--install", "build", "--prefix", str(own_prefix),
                                   *options]))
        self.ok(self.as_owner([CMAKE, "-P", f"{own_prefix}/{UNINSTALLER}"]))
        self.assertEqual(tree(self.home), [])
        self.assert_build_folder_is_the_owners()

        shutil.rmtree(self.source)
        said = self.ok(uninstall(root_prefix))
        self.assertIn(f"-- Removed: {root_prefix}/share/doc/bst-get-size/README.old\n", said)
        self.assertEqual(tree(self.scratch), ["home"])


class OneRuleOfTrust(AsRoot):
    def test_the_install_is_refused_where_the_uninstall_would_refuse(self):
        """Each layout, once untrusted: the install and the uninstall refuse.

        Root's install into it is refused before anything is written, with
        what to do, and root's uninstall of an install made there while it was
        trusted refuses at the same path. Where both trust it, root installs
        and uninstalls."""
        def group_refusal(path):
            return (f" Nothing installed: others than root may write {path} (drwxrwxr-x), so "
                    "root's\n uninstall would not trust a record there: make it writable by "
                    f"root alone with\n sudo chmod go-w {path}")

        # The change that makes a folder untrusted, its undoing, the install's
        # refusal, and the folder's owner and mode that the uninstall names.
        owners = (["chown", OWNER], ["chown", "root"], lambda path: refusal_as_root(path, OWNER),
                  f"{OWNER} drwxr-xr-x")
        groups = (["chmod", "g+w"], ["chmod", "go-w"], group_refusal, "root drwxrwxr-x")
        sticky = (["chmod", "1777"], None, None, None)
        # Each in a folder of its own: the folders of root's made there, a
        # symbolic link of root's to the last of them, the prefix, and the
        # folder that is made untrusted.
        for label, folders, link, prefix, untrusted, (spoil, mend, refusal, stat) in [
                ("a root folder in the owner's", ["alice", "alice/tools"], None,
                 "alice/tools/p", "alice", owners),
                ("an existing prefix of the owner's", ["p"], None, "p", "p", owners),
                ("root's link into the owner's folder", ["alice", "alice/p"], "link", "link",
                 "alice", owners),
                ("a root folder its group may write", ["shared"], None, "shared/p", "shared",
                 groups),
                ("a sticky folder that all may write, as /tmp", ["tmp"], None, "tmp/p", "tmp",
                 sticky)]:
            with self.subTest(label):
                base = self.scratch / re.sub(r"\W+", "-", label)
                base.mkdir()
                for folder in folders:
                    (base / folder).mkdir(mode=0o755)
                if link:
                    (base / link).symlink_to(base / folders[-1])
                prefix, untrusted = base / prefix, base / untrusted
                self.sh(*spoil, untrusted)
                layout = tree(base)
                if not refusal:
                    self.ok(install(prefix))
                    self.ok(uninstall(prefix))
                    self.assertEqual(tree(base), layout)
                    continue
                done = install(prefix)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn(cmake_says(refusal(untrusted)), done.stderr)
                self.assertNotIn("Installing", done.stdout)
                self.assertEqual(tree(base), layout)

                self.sh(*mend, untrusted)
                self.ok(install(prefix))
                self.sh(*spoil, untrusted)
                installed = tree(base)
                done = uninstall(prefix)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn(cmake_says(" no one but root can write; not so (owner, mode, path):\n"
                                         f" {stat} {untrusted}\n"), done.stderr)
                self.assertEqual(tree(base), installed)
                self.sh(*mend, untrusted)
                self.ok(uninstall(prefix))
                self.assertEqual(tree(base), layout)

    def test_a_staged_install_into_the_owners_folder_records_nothing_and_is_not_refused(self):
        stage = self.scratch / "stage"
        stage.mkdir()
        self.sh("chown", OWNER, stage)
        self.ok(install("/usr", environment={"DESTDIR": str(stage)}))
        self.assertTrue((stage / "usr" / INSTALLED[0]).is_file())
        self.assertFalse((stage / "usr" / RECORD).exists())


class WhatToDo(AsRoot):
    """Installs into SCRATCH/place/prefix, and uninstalls as a refusal says."""

    def setUp(self):
        super().setUp()
        self.place = self.scratch / "place"
        self.place.mkdir(mode=0o755)
        self.prefix = self.place / "prefix"

    def install_into(self, owner):
        """A root install, then made owner's with the folder it is in, as if
        owner had made it. Whatever an earlier row left goes first."""
        shutil.rmtree(self.prefix, ignore_errors=True)
        self.sh("chown", "root:", self.place)
        self.ok(install(self.prefix))
        if owner != "root":
            self.sh("chown", "-R", f"{owner}:", self.place)

    def follow(self, advice, user):
        """Runs the uninstall as a refusal said to: its commands first, then
        as the user it names, if any."""
        for command in re.findall(r"(?:sudo )?(ch(?:mod|own) .*)$", advice, re.MULTILINE):
            self.assertEqual(run(command.split(), user=user).returncode, 0, command)
        named = re.search(r"run the uninstall as ([^ ,\n]+)", advice)
        if "run the uninstall with sudo" in advice:
            user = "root"
        elif named:
            user = named[1]
        return uninstall(self.prefix, user=user)

    def assert_refused_then_followed(self, user, said):
        """The uninstall, run as user, removes nothing and says what to do
        in so many words; done as it says, it removes everything."""
        installed = tree(self.scratch)
        done = uninstall(self.prefix, user=user)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertEqual(done.stdout, "")
        self.assertIn(cmake_says(said), done.stderr)
        self.assertEqual(tree(self.scratch), installed)
        done = self.follow(done.stderr, user)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(tree(self.scratch), ["place"])

    def test_as_root_a_record_that_another_user_can_write_is_refused_with_what_to_do(self):
        place, prefix = self.place, self.prefix
        record = prefix / RECORD
        # Who installed, what was changed since, the path that the refusal
        # names with its owner and mode, and what it says to do.
        for installer, change, path, stat, advice in [
                (OWNER, [], record, f"{OWNER} -rw-r--r--",
                 f"{OWNER} installed it: run the uninstall as {OWNER}, without sudo"),
                ("root", ["chmod", "o+w"], record, "root -rw-r--rw-",
                 f"make it writable by root alone with\n sudo chmod go-w {record}"),
                ("root", ["chmod", "g+w"], prefix, "root drwxrwxr-x",
                 f"make it writable by root alone with\n sudo chmod go-w {prefix}"),
                ("root", ["chown", OWNER], place, f"{OWNER} drwxr-xr-x",
                 f"root installed it in {OWNER}'s folder: give it to {OWNER} with\n"
                 f" sudo chown -R {OWNER}: {prefix}\n"
                 f" then run the uninstall as {OWNER}, without sudo")]:
            with self.subTest(installer=installer, change=change, path=path.name):
                self.install_into(installer)
                if change:
                    self.sh(*change, path)
                self.assert_refused_then_followed(
                    "root", " no one but root can write; not so (owner, mode, path):\n"
                    f" {stat} {path}\n {advice}")

    def test_without_the_rights_it_needs_it_removes_nothing_and_says_who_may(self):
        prefix = self.prefix
        program, folder = prefix / INSTALLED[0], prefix / "bin"
        manual = prefix / INSTALLED[3]
        # Who installed, what was changed since, who runs the uninstall, the
        # file it may not remove and why; the folder's owner is named, not
        # the file's.
        for label, installer, change, runner, removed, why in [
                ("root's", "root", [], OWNER, program,
                 f"{folder} is root's: run the uninstall with sudo"),
                ("the owner's", OWNER, [], "nobody", program,
                 f"{folder} is {OWNER}'s: run the uninstall as {OWNER}"),
                ("a folder of the owner's without w", OWNER, ["chmod", "0555", manual.parent],
                 OWNER, manual, f"make it writable for you with chmod u+w {manual.parent}"),
                ("root's files in the owner's folders", "root",
                 ["find", self.place, "-type", "d", "-exec", "chown", OWNER, "{}", "+"],
                 "nobody", program, f"{folder} is {OWNER}'s: run the uninstall as {OWNER}"),
                ("the owner's file in a folder of root's", "root", ["chown", OWNER, program],
                 OWNER, program, f"{folder} is root's: run the uninstall with sudo")]:
            with self.subTest(label, runner=runner):
                self.install_into(installer)
                if change:
                    self.sh(*change)
                self.assert_refused_then_followed(
                    runner, f" Nothing removed: you may not remove {removed}:\n {why}")

    def test_a_read_only_file_goes_without_a_question_on_a_terminal(self):
        # rm asks before it removes a file that its user may not write, when
        # it reads from a terminal; root may write any.
        self.install_into(OWNER)
        (self.prefix / INSTALLED[1]).chmod(0o444)
        terminal, typist = pty.openpty()
        self.addCleanup(os.close, terminal)
        self.addCleanup(os.close, typist)
        self.ok(uninstall(self.prefix, user=OWNER, stdin=typist, timeout=10))
        self.assertEqual(tree(self.scratch), ["place"])

    def test_a_removal_that_fails_midway_is_named_and_the_record_stays(self):
        prefix = self.prefix
        self.install_into(OWNER)
        # A folder that all may write, but where only root may remove root's
        # file: the owner's uninstall finds out when it removes it.
        folder = prefix / "share/doc/bst-get-size"
        copyright_file = prefix / INSTALLED[1]
        self.sh("chown", "root:", folder, copyright_file)
        folder.chmod(0o1777)
        done = uninstall(prefix, user=OWNER)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn(f"'{copyright_file}'", done.stderr)
        self.assertIn("Not all removed: the record and the uninstall stay, to be run again",
                      done.stderr)
        self.assertEqual(done.stdout, "".join(f"-- Removed: {prefix / path}\n"
                                              for path in INSTALLED if path != INSTALLED[1]))
        self.assertEqual(sorted(str(path.relative_to(prefix)) for path in prefix.rglob("*")
                                if not path.is_dir()),
                         sorted([INSTALLED[1], RECORD, UNINSTALLER, CHECKS]))
        # Once it may, it is run again and ends the job.
        self.sh("chown", f"{OWNER}:", copyright_file)
        done = uninstall(prefix, user=OWNER)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.count("-- Already gone: "), 3, done.stdout)
        self.assertEqual(tree(self.scratch), ["place"])


def pages(path):
    """The pages that a file takes on a tmpfs."""
    return Path(path).stat().st_blocks * 512 // PAGE


class WhereNothingMayBeWritten(AsRoot):
    def setUp(self):
        super().setUp()
        self.disk = self.scratch / "disk"
        self.mount_tmpfs(self.disk, "64m")
        self.prefix = self.disk / "p"

    def remount(self, options):
        self.sh("mount", "-o", f"remount,{options}", self.disk)

    def test_a_disk_that_fills_midway_leaves_what_the_same_install_then_the_uninstall_clear(self):
        """A disk that fills at each stage of the install, then the recovery.

        It fails in step 1 with nothing left, or later with the record and the
        uninstall whole in place; grown, the same install again then the
        uninstall leave the disk empty. The last size of each takes it all."""
        prefix, program = self.prefix, self.prefix / INSTALLED[0]
        # What each file takes, in the order the install writes them.
        self.ok(install(prefix))
        first = [UNINSTALLER, CHECKS, RECORD]
        size = {path: pages(prefix / path) for path in first + INSTALLED}
        self.ok(uninstall(prefix))
        self.sh("objcopy", "--strip-all", "--remove-section=.comment", f"{BUILD}/bst-get-size",
                self.disk / "stripped")
        stripped = pages(self.disk / "stripped")
        (self.disk / "stripped").unlink()
        records = sum(size[path] for path in first)
        whole = records + sum(size[path] for path in INSTALLED)
        documents = whole - records - size[INSTALLED[0]]
        # CMake's strip and then the install's own each write the stripped
        # program beside the one in place before they replace it.
        whole_stripped = records + max(size[INSTALLED[0]] + stripped,
                                       stripped + documents + stripped)
        share = prefix / "share/bst-get-size"
        refused = cmake_says(" make room, or mend what that says, and run the install again")
        full = "No space left on device"

        def copied(path):
            return f'file INSTALL cannot copy file "{BUILD}/{Path(path).name}" to "{prefix / path}"'

        # The options, the pages of the disk, whether the install is refused
        # in step 1 (with nothing left), stops short or is installed, and
        # what it says.
        rows = [([], size[UNINSTALLER] - 1, "refused", [f"{share}/uninstall.cmake.new", full]),
                ([], size[UNINSTALLER] + size[CHECKS] - 1, "refused",
                 [f"{share}/checks.cmake.new", full]),
                ([], records - 1, "refused", [f"{share}/install-record.txt.new could not be written"]),
                ([], records + size[INSTALLED[0]] - 1, "stops short",
                 [copied(INSTALLED[0]), full]),
                ([], whole - 1, "stops short", [copied(INSTALLED[3]), full]),
                ([], whole, "installed", []),
                (["--strip"], stripped - 1, "refused",
                 [f"{share}/bst-get-size.stripped.new", full]),
                (["--strip"], whole_stripped - 1, "stops short",
                 [f"Not all installed: {program} could not be stripped (see above): mend the "
                  "cause and run the install again"]),
                (["--strip"], whole_stripped, "installed", [])]
        uninstaller = (SOURCE / "cmake/uninstall.cmake").read_bytes()
        checks = (SOURCE / "cmake/checks.cmake").read_bytes()
        for options, room, outcome, said in rows:
            with self.subTest(options=options, pages=room, outcome=outcome):
                # Each size on an empty disk, whatever an earlier one left.
                shutil.rmtree(prefix, ignore_errors=True)
                self.remount(f"size={room * PAGE}")
                done = install(prefix, *options)
                if outcome == "installed":
                    self.ok(done)
                else:
                    self.assertEqual(done.returncode, 1, done.stdout)
                    for words in said:
                        self.assertIn(words, " ".join(done.stderr.split()))
                    if outcome == "refused":
                        self.assertIn("\n   Nothing installed: ", done.stderr)
                        self.assertIn(f"\n{refused}\n", done.stderr)
                        self.assertEqual(tree(self.disk), [])
                    else:
                        self.assertIn("\n-- Should the install stop short, mend the cause and "
                                      "run it again\n", done.stdout)
                        self.assertEqual((prefix / UNINSTALLER).read_bytes(), uninstaller)
                        self.assertEqual((prefix / CHECKS).read_bytes(), checks)
                        self.assertEqual(sorted(line.split()[-1] for line in
                                                (prefix / RECORD).read_text().splitlines()
                                                if line.startswith("file ")),
                                         sorted(str(prefix / path) for path in INSTALLED))
                        self.assertEqual([path for path in tree(self.disk)
                                          if path.endswith(".new")], [])
                    self.remount("size=64m")
                    self.ok(install(prefix, *options))
                self.ok(uninstall(prefix))
                self.assertEqual(tree(self.disk), [])

    def test_a_file_system_that_may_not_be_changed_is_named_as_such(self):
        prefix = self.prefix
        folder = prefix / "bin"
        probe = self.disk / "probe"
        probe.mkdir()
        immutable = shutil.which("chattr") and subprocess.run(
            ["chattr", "+i", str(probe)], capture_output=True, check=False).returncode == 0
        if immutable:
            self.sh("chattr", "-i", probe)
        probe.rmdir()
        # How it is locked and unlocked, and what the install and the
        # uninstall say.
        for label, lock, unlock, why in [
                ("read-only", ["mount", "-o", "remount,ro", self.disk],
                 ["mount", "-o", "remount,rw", self.disk],
                 f"{folder} is on a read-only file system: mount it read-write first"),
                ("immutable", ["chattr", "+i", folder], ["chattr", "-i", folder],
                 f"nothing in {folder} may be changed, whoever asks: lsattr -d {folder}\n"
                 " shows whether it is immutable, which chattr -i undoes")]:
            with self.subTest(label):
                if label == "immutable" and not immutable:
                    self.skipTest("chattr +i fails on a tmpfs here")
                shutil.rmtree(prefix, ignore_errors=True)
                self.ok(install(prefix))
                installed = tree(self.disk)
                self.sh(*lock)
                try:
                    done = uninstall(prefix)
                    self.assertEqual(done.returncode, 1, done.stdout)
                    self.assertIn(cmake_says(" Nothing removed: you may not remove "
                                             f"{prefix / INSTALLED[0]}:\n {why}"), done.stderr)
                    self.assertNotIn("sudo", done.stderr)
                    self.assertEqual(tree(self.disk), installed)
                    done = install(prefix)
                    self.assertEqual(done.returncode, 1, done.stdout)
                    self.assertIn(cmake_says(f" Nothing installed: {why}"), done.stderr)
                    self.assertEqual(tree(self.disk), installed)
                finally:
                    self.sh(*unlock)
                self.ok(uninstall(prefix))
                self.assertEqual(tree(self.disk), [])


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("needs root, to install as root from another user's build")
        sys.exit(77)
    unittest.main()
