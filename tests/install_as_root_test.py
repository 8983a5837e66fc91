"""The install and its uninstall where root and other users meet: root
installs from another user's build folder and leaves it to that user; as
root, both act only where no one but root can change anything; each
refusal names a fix that works for whoever ran the command, and followed,
it clears everything; a disk that fills, or one that may not be changed,
leaves nothing that running the command again does not clear. Run as any
other user, it exits with status 77, which CTest reports as skipped."""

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

from install_support import (SYSTEM_PREFIXES, SYSTEM_REFUSAL, COPYRIGHT, PROGRAM, CMAKE, CPACK, INSTALLED, RECORD, SOURCE, UNINSTALLER,
                             ScratchTest, install, run, said, tree, uninstall)

# The other user of every test. Its name begins with "root", which the rule
# of trust must not take for root's.
OWNER = f"rootless-{os.getpid()}"
PAGE = os.sysconf("SC_PAGESIZE")


def setUpModule():
    """The other user, and a copy of the source that it owns and has built,
    as in the README: everyone installs from that build folder."""
    global HOME, SOURCE_COPY, BUILD
    subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", OWNER],
                   check=True)
    unittest.addModuleCleanup(subprocess.run, ["userdel", OWNER], check=True)
    # The locks that the two other users' installs leave in /tmp.
    for user in [OWNER, "nobody"]:
        lock = Path(f"/tmp/bst-get-size-{pwd.getpwnam(user).pw_uid}.lock")
        if not lock.exists():
            unittest.addModuleCleanup(lock.unlink, missing_ok=True)
    # The folders that the tests make are for other users to enter, whatever
    # the umask of whoever runs them.
    unittest.addModuleCleanup(os.umask, os.umask(0o022))
    work = Path(tempfile.mkdtemp())
    unittest.addModuleCleanup(shutil.rmtree, work)
    work.chmod(0o755)
    # A clone made under umask 027, in a folder whose name is not ASCII, of a
    # group that nobody, the tests' third user, is in.
    HOME, SOURCE_COPY = work / "home", work / "sourcé"
    BUILD = SOURCE_COPY / "build"
    shutil.copytree(SOURCE, SOURCE_COPY, ignore=shutil.ignore_patterns(".git", "build*"))
    for path in [SOURCE_COPY, *SOURCE_COPY.rglob("*")]:
        path.chmod(0o750 if path.is_dir() or path.stat().st_mode & 0o100 else 0o640)
    HOME.mkdir()
    sh("chown", "-R", f"{OWNER}:nogroup", SOURCE_COPY)
    sh("chown", f"{OWNER}:", HOME)
    for command in [[CMAKE, "--preset", "default", "-DBST_BUILD_TESTS=OFF",
                     "-DBST_BUILD_BENCHMARKS=OFF"], [CMAKE, "--build", "--preset", "default"]]:
        done = as_owner(command)
        if done.returncode != 0:
            raise AssertionError(done.stdout + done.stderr)


def as_owner(command, cwd=None):
    """command as the owner, in the C locale that a bare environment has."""
    return run(["env", "-u", "LANG", "-u", "LC_ALL", f"HOME={HOME}", *command], user=OWNER,
               cwd=cwd or SOURCE_COPY)


def sh(*command):
    subprocess.run([str(part) for part in command], check=True)


def follow(done, command, user):
    """Does what the refusal `done` of `command` (a list) run as `user`
    says: the commands it names, with sudo as root, then the same command
    again as the user it names, with sudo or without; and again while it
    is refused with other advice, never the same."""
    text = said(done)
    if done.returncode == 0:
        return done
    for fix in re.findall(r"(?:(sudo) )?(ch(?:mod|own) (?:-R )?\S+ \S+)", text):
        sh_as = "root" if fix[0] else user
        fixed = run(fix[1].split(), user=sh_as)
        if fixed.returncode != 0:
            raise AssertionError(f"{fix[1]} as {sh_as}: {fixed.stderr}")
    if "run the same command with sudo" in text:
        user = "root"
    elif named := re.search(r"run the same command as (\S+?),? ", text + " "):
        user = named[1]
    again = run(command, user=user)
    if again.returncode != 0 and said(again) == text:
        raise AssertionError(f"the same refusal again: {text}")
    return follow(again, command, user)


class FromAnotherUsersBuild(ScratchTest):
    def test_root_installs_and_uninstalls_and_the_build_folder_stays_the_owners(self):
        """The README's order for someone with sudo: build (in setUpModule),
        install as root (and package as root by mistake), then package,
        install into ~/.local (with sudo by mistake first) and uninstall,
        all as the owner of the build folder; then uninstall as root with
        the clone gone."""
        def assert_build_folder_is_the_owners():
            # But for what root's own package left, which the owner may
            # remove: _CPack_Packages and the package.
            uid = pwd.getpwnam(OWNER).pw_uid
            self.assertEqual([str(path) for path in BUILD.rglob("*") if path.lstat().st_uid != uid
                              and "_CPack_Packages" not in path.parts and path.suffix != ".deb"],
                             [])

        root_prefix, own_prefix = self.scratch / "usr-local", HOME / ".local"
        for options in [["--strip"], ["--component", "Unspecified"]]:
            self.ok(run([CMAKE, "--install", "build", "--prefix", root_prefix, *options],
                        cwd=SOURCE_COPY))
        # Readable by all, though the clone is not.
        for path in root_prefix.rglob("*"):
            executable = path.is_dir() or path.parent.name == "bin"
            self.assertEqual(oct(path.stat().st_mode & 0o777), "0o755" if executable else "0o644",
                             path)
        self.ok(run([CPACK, "-G", "DEB"], cwd=BUILD))
        assert_build_folder_is_the_owners()
        sh("rm", "-rf", BUILD / "_CPack_Packages", *BUILD.glob("*.deb"))

        # As the README packs it.
        self.ok(as_owner(["env", "LC_ALL=C.UTF-8", CPACK, "-G", "DEB"], cwd=BUILD))
        (package,) = BUILD.glob("*.deb")
        contents = self.ok(as_owner(["dpkg-deb", "--contents", package]))
        self.assertEqual(sorted(line.split()[-1] for line in contents.splitlines()
                                if not line.endswith("/")),
                         sorted(f"./usr/{path}" for path in INSTALLED))
        self.refused(run([CMAKE, "--install", "build", "--prefix", own_prefix], cwd=SOURCE_COPY),
                     f"{HOME} is {OWNER}'s: run the same command as {OWNER}, without sudo")
        self.assertEqual(tree(HOME), [])
        for options in [[], ["--component", "Unspecified"]]:
            self.ok(as_owner([CMAKE, "--install", "build", "--prefix", own_prefix, *options]))
        self.ok(as_owner([CMAKE, "-P", own_prefix / UNINSTALLER]))
        self.assertEqual(tree(HOME), [])
        assert_build_folder_is_the_owners()

        away = SOURCE_COPY.with_name("away")
        SOURCE_COPY.rename(away)
        try:
            self.ok(uninstall(root_prefix))
        finally:
            away.rename(SOURCE_COPY)
        self.assertEqual(tree(self.scratch), [])


class SystemPrefixes(ScratchTest):
    def test_the_folders_of_debian_packages_are_refused_before_anything_is_written(self):
        # As a user who may write in neither, so that nothing could reach
        # them were the check to fail.
        for system in SYSTEM_PREFIXES:
            with self.subTest(system=system):
                self.refused(install(system, build=BUILD, user=OWNER), "Nothing installed:",
                             SYSTEM_REFUSAL)


class Trust(ScratchTest):
    def test_as_root_both_act_only_where_no_one_else_can_change_anything(self):
        """Each layout, spoiled: root's install is refused before anything is
        written, and root's uninstall of an install made while it was sound
        refuses, both naming the path and the fix. A sticky folder that all
        may write, as /tmp, is sound."""
        owner = (["chown", OWNER], ["chown", "root"],
                 f"run the same command as {OWNER}, without sudo")
        group = (["chmod", "g+w"], ["chmod", "go-w"], "sudo chmod go-w")
        for label, folders, link, prefix, spoiled, (spoil, mend, fix) in [
                ("a folder of the owner's above", ["alice", "alice/tools"], None,
                 "alice/tools/p", "alice", owner),
                ("the owner's prefix", ["p"], None, "p", "p", owner),
                ("root's link into the owner's folder", ["alice", "alice/p"], "link", "link",
                 "alice", owner),
                ("a folder that its group may write", ["shared"], None, "shared/p", "shared",
                 group),
                ("the record, that its group may write", [], None, "p", f"p/{RECORD}", group),
                ("a sticky folder that all may write", ["tmp"], None, "tmp/p", "tmp",
                 (["chmod", "1777"], ["true"], None))]:
            with self.subTest(label):
                base = self.scratch / re.sub(r"\W+", "-", label)
                base.mkdir()
                for folder in folders:
                    (base / folder).mkdir(mode=0o755)
                if link:
                    (base / link).symlink_to(base / folders[-1])
                prefix, spoiled = base / prefix, base / spoiled
                layout = tree(base)
                if spoiled.exists():
                    sh(*spoil, spoiled)
                    done = install(prefix, build=BUILD)
                    if fix is None:
                        self.ok(done)
                        self.ok(uninstall(prefix))
                        self.assertEqual(tree(base), layout)
                        continue
                    self.refused(done, "Nothing installed:", str(spoiled), fix)
                    self.assertEqual(tree(base), layout)
                    sh(*mend, spoiled)
                self.ok(install(prefix, build=BUILD))
                sh(*spoil, spoiled)
                installed = tree(base)
                self.refused(uninstall(prefix), "Nothing removed: as root, the uninstall acts "
                             "only on a record", str(spoiled), fix)
                self.assertEqual(tree(base), installed)
                sh(*mend, spoiled)
                self.ok(uninstall(prefix))
                self.assertEqual(tree(base), layout)


class WhatToDo(ScratchTest):
    """Each refusal of an install or an uninstall, as the user who ran it,
    and its fix, followed: it clears everything."""

    def test_each_refusal_names_a_fix_that_works(self):
        home = self.scratch / "home"
        own = home / ".local"
        system = self.scratch / "usr-local"
        install_into = [CMAKE, "--install", BUILD, "--prefix"]
        # Who installs first, into where, what changes then, who runs which
        # command, and what it says.
        for label, first, prefix, change, user, command, *words in [
                ("a folder in one's prefix left root's by an earlier sudo", None, own,
                 lambda: (own.mkdir(), sh("chown", OWNER, own), (own / "share").mkdir()),
                 OWNER, "install",
                 f"{own}/share is root's, in a folder of yours: take it back with "
                 f"sudo chown -R {OWNER}: {own}"),
                ("one's prefix made root's", None, own, lambda: own.mkdir(), OWNER, "install",
                 f"sudo chown -R {OWNER}: {own}"),
                ("a folder of one's own that one may not write", OWNER, own,
                 lambda: (own / "share/man/man1").chmod(0o555), OWNER, "install",
                 f"it is yours: make it writable with chmod u+wx {own}/share/man/man1"),
                ("a folder of one's own that one may not enter", OWNER, own,
                 lambda: (own / "share").chmod(0o600), OWNER, "install",
                 f"chmod u+wx {own}/share"),
                ("a system folder", None, system, None, OWNER, "install",
                 f"{self.scratch} is root's: run the same command with sudo, or install "
                 "into ~/.local without it"),
                ("another user's prefix", OWNER, own, None, "nobody", "install",
                 f"{own}/bin is {OWNER}'s: run the same command as {OWNER}"),
                ("another user's install", OWNER, own, None, "nobody", "uninstall",
                 f"run the same command as {OWNER}"),
                ("root's install", "root", system, None, OWNER, "uninstall",
                 "is root's: run the same command with sudo"),
                ("the record's own folder locked", OWNER, own,
                 lambda: (own / "share/bst-get-size").chmod(0o555), OWNER, "uninstall",
                 f"you may not remove what lies in {own}/share/bst-get-size"),
                ("a folder made there whose parent is locked", OWNER, own,
                 lambda: home.chmod(0o555), OWNER, "uninstall",
                 f"you may not remove what lies in {home}", f"chmod u+wx {home}")]:
            with self.subTest(label):
                shutil.rmtree(home, ignore_errors=True)
                home.mkdir(mode=0o755)
                sh("chown", f"{OWNER}:", home)
                if change and not first:
                    change()
                layout = tree(self.scratch)
                if first:
                    self.ok(run(install_into + [prefix], user=first))
                    if change:
                        change()
                run_it = install_into + [prefix] if command == "install" else \
                    [CMAKE, "-P", prefix / UNINSTALLER]
                before = tree(self.scratch)
                done = run(run_it, user=user)
                self.refused(done, "Nothing", *words)
                self.assertEqual(tree(self.scratch), before)
                self.ok(follow(done, run_it, user))
                if command == "install":
                    self.assertTrue((prefix / RECORD).exists())
                    owner = "root" if (prefix / RECORD).stat().st_uid == 0 else OWNER
                    self.ok(run([CMAKE, "-P", prefix / UNINSTALLER], user=owner))
                self.assertEqual(tree(self.scratch), layout)

    def test_a_lock_that_another_user_took_first_is_named(self):
        # In /tmp, which the user has when the login gives no runtime folder.
        lock = Path(f"/tmp/bst-get-size-{pwd.getpwnam(OWNER).pw_uid}.lock")
        lock.unlink(missing_ok=True)
        lock.touch(mode=0o600)
        sh("chown", "nobody", lock)
        try:
            done = run([CMAKE, "--install", BUILD, "--prefix", HOME / ".local"], user=OWNER,
                       environment={"XDG_RUNTIME_DIR": ""})
            self.refused(done, f"{lock} is not yours", "have its owner or root remove it")
            self.assertEqual(tree(HOME), [])
        finally:
            lock.unlink()

    def test_a_removal_that_fails_all_the_same_is_named_and_the_record_stays(self):
        # A folder that all may write, but where only root may remove root's
        # file: the owner's uninstall finds out when it removes it.
        prefix = self.scratch / "p"
        self.scratch.chmod(0o777)
        self.ok(run([CMAKE, "--install", BUILD, "--prefix", prefix],
                    user=OWNER))
        folder, copyright_file = prefix / "share/doc/bst-get-size", prefix / COPYRIGHT
        sh("chown", "root:", folder, copyright_file)
        folder.chmod(0o1777)
        done = uninstall(prefix, user=OWNER)
        self.refused(done, f"'{copyright_file}'", "Not all removed")
        self.assertTrue((prefix / RECORD).exists())
        sh("chown", f"{OWNER}:", copyright_file)
        self.ok(uninstall(prefix, user=OWNER))
        self.assertEqual(tree(self.scratch), [])

    def test_a_file_that_its_user_may_not_write_goes_without_a_question_on_a_terminal(self):
        prefix = self.scratch / "p"
        self.scratch.chmod(0o777)
        self.ok(run([CMAKE, "--install", BUILD, "--prefix", prefix],
                    user=OWNER))
        (prefix / COPYRIGHT).chmod(0o444)
        terminal, typist = pty.openpty()
        self.addCleanup(os.close, terminal)
        self.addCleanup(os.close, typist)
        done = subprocess.run(["runuser", "-u", OWNER, "--", CMAKE, "-P", prefix / UNINSTALLER],
                              stdin=typist, capture_output=True, text=True, timeout=20,
                              check=False)
        self.ok(done)
        self.assertEqual(tree(self.scratch), [])


def pages(path):
    """The pages that a file takes on a tmpfs."""
    return Path(path).stat().st_blocks * 512 // PAGE


class WhereNothingMayBeWritten(ScratchTest):
    def setUp(self):
        super().setUp()
        self.disk = self.scratch / "disk"
        self.disk.mkdir()
        sh("mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", self.disk)
        self.addCleanup(sh, "umount", self.disk)
        self.prefix = self.disk / "p"

    def remount(self, options):
        sh("mount", "-o", f"remount,{options}", self.disk)

    def test_a_disk_that_fills_is_cleared_by_the_same_install_again_then_the_uninstall(self):
        prefix = self.prefix
        self.ok(install(prefix, build=BUILD))
        whole = sum(pages(path) for path in prefix.rglob("*") if path.is_file())
        self.ok(uninstall(prefix))
        for options in [[], ["--strip"]]:
            for room in sorted({1, whole // 4, whole // 2, whole - 1}):
                with self.subTest(options=options, pages=room):
                    self.remount(f"size={room * PAGE}")
                    done = install(prefix, *options, build=BUILD)
                    self.refused(done, "No space left on device")
                    self.remount("size=64m")
                    self.ok(install(prefix, *options, build=BUILD))
                    self.ok(uninstall(prefix))
                    self.assertEqual(tree(self.disk), [])

    def test_a_file_system_that_may_not_be_changed_is_named_as_such(self):
        folder = self.prefix / "bin"
        for label, lock, unlock in [
                ("read-only", ["mount", "-o", "remount,ro", self.disk],
                 ["mount", "-o", "remount,rw", self.disk]),
                ("immutable", ["chattr", "+i", folder], ["chattr", "-i", folder])]:
            with self.subTest(label):
                self.ok(install(self.prefix, build=BUILD))
                installed = tree(self.disk)
                sh(*lock)
                try:
                    for done, words in [(uninstall(self.prefix), "Nothing removed:"),
                                        (install(self.prefix, build=BUILD), "Nothing installed:")]:
                        self.refused(done, words, "may be changed, by anyone", "findmnt -T",
                                     "lsattr -d")
                        self.assertNotIn("sudo", said(done))
                        self.assertEqual(tree(self.disk), installed)
                finally:
                    sh(*unlock)
                self.ok(uninstall(self.prefix))
                self.assertEqual(tree(self.disk), [])


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("needs root, to install as root from another user's build")
        sys.exit(77)
    unittest.main()
