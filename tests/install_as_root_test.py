"""The install and its uninstall where root and other users meet: root
installs from another user's build folder and leaves it to that user; as
root, both act only where no one but root can change anything; each
refusal names the path, whose it is, its mode, the system's reason and one
fix, and followed, that fix clears everything; a disk that fills, or a file
or file system that may not be changed, leaves nothing that running the
command again does not clear. Run as any other user, it exits with status
77, which CTest reports as skipped."""

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from install_support import (CMAKE, COPYRIGHT, CPACK, INSTALLED, PROGRAM, RECORD, SOURCE,
                             SYSTEM_PREFIXES, SYSTEM_REFUSAL, UNINSTALLER, ScratchTest, install,
                             run, tree, uninstall)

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


def fixed(done, command, user):
    """The command again as the refusal `done` says: with sudo, as the user
    it names, or as `user` once the folder it names is given back."""
    if "run the same command with sudo" in done.stderr:
        return run(command)
    given = re.search(r"sudo chown -R (\S+): (.+)$", done.stderr, re.MULTILINE)
    if given:
        sh("chown", "-R", f"{given[1]}:", given[2])
        return run(command, user=user)
    named = re.search(r"run the same command as (\S+?)(,|$)", done.stderr, re.MULTILINE)
    return run(command, user=named[1])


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
                     f"root may not change {HOME} ({OWNER}'s, mode 755)",
                     f"run the same command as {OWNER}, without sudo")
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
        # them were the check to fail, from a folder of the user's own.
        for system in SYSTEM_PREFIXES:
            with self.subTest(system=system):
                self.refused(install(system, build=BUILD, user=OWNER, cwd=HOME),
                             "Nothing installed:", SYSTEM_REFUSAL)
                self.assertEqual(tree(HOME), [])


class Trust(ScratchTest):
    def test_as_root_both_act_only_where_no_one_else_can_change_anything(self):
        """Each layout, spoiled: root's install is refused before anything is
        written, and root's uninstall of an install made while it was sound
        refuses, both naming the path, its owner and mode, and the fix. A
        sticky folder that all may write, as /tmp, is sound."""
        owner = (["chown", OWNER], ["chown", "root"], f"{OWNER}'s",
                 f"run the same command as {OWNER}, without sudo")
        others = "others than root may change it"
        for label, folders, link, prefix, spoiled, (spoil, mend, *words) in [
                ("a folder of the owner's above", ["alice", "alice/tools"], None,
                 "alice/tools/p", "alice", owner),
                ("the owner's prefix", ["p"], None, "p", "p", owner),
                ("root's link into the owner's folder", ["alice", "alice/p"], "link", "link",
                 "alice", owner),
                ("a folder that its group may write", ["shared"], None, "shared/p", "shared",
                 (["chmod", "g+w"], ["chmod", "go-w"], "mode 775", others)),
                ("a folder that all may write", ["shared"], None, "shared/p", "shared",
                 (["chmod", "o+w"], ["chmod", "go-w"], "mode 757", others)),
                ("the record, that its group may write", [], None, "p", f"p/{RECORD}",
                 (["chmod", "g+w"], ["chmod", "go-w"], "mode 664", others)),
                ("a sticky folder that all may write", ["tmp"], None, "tmp/p", "tmp",
                 (["chmod", "1777"], ["true"]))]:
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
                    if not words:
                        self.ok(done)
                        self.ok(uninstall(prefix))
                        self.assertEqual(tree(base), layout)
                        continue
                    self.refused(done, "Nothing installed:", f"may not change {spoiled} (", *words)
                    self.assertEqual(tree(base), layout)
                    sh(*mend, spoiled)
                self.ok(install(prefix, build=BUILD))
                sh(*spoil, spoiled)
                installed = tree(base)
                self.refused(uninstall(prefix), "Nothing removed:", f"may not change {spoiled} (",
                             *words)
                self.assertEqual(tree(base), installed)
                sh(*mend, spoiled)
                self.ok(uninstall(prefix))
                self.assertEqual(tree(base), layout)


class OneMessage(ScratchTest):
    """Each refusal of an install or an uninstall, as the user who ran it:
    what may not be changed, whose it is and its mode, the system's reason
    and one fix, which, followed, clears everything."""

    def test_each_refusal_names_a_fix_that_works(self):
        home = self.scratch / "home"
        own = home / ".local"
        system = self.scratch / "usr-local"
        install_into = [CMAKE, "--install", BUILD, "--prefix"]
        # Who installs first, into where, what changes then, who runs which
        # command, and what it says.
        for label, first, prefix, change, user, command, *words in [
                ("a system folder", None, system, None, OWNER, "install",
                 f"{OWNER} may not change {self.scratch} (root's, mode 755)",
                 "Permission denied: run the same command with sudo"),
                # sudo would be refused there in turn, as root acts only where
                # no one else can change anything: the user takes it back.
                ("a folder in one's prefix left root's by an earlier sudo", None, own,
                 lambda: (own.mkdir(), sh("chown", OWNER, own), (own / "share").mkdir()),
                 OWNER, "install", f"may not change {own}/share (root's",
                 f"give it back, then run it again: sudo chown -R {OWNER}: {own}/share"),
                ("another user's prefix", OWNER, own, None, "nobody", "install",
                 f"nobody may not change {own}/bin ({OWNER}'s, mode 755)",
                 f"Permission denied: run the same command as {OWNER}"),
                ("another user's install", OWNER, own, None, "nobody", "uninstall",
                 f"may not change {home} ({OWNER}'s", f"run the same command as {OWNER}"),
                ("root's install", "root", system, None, OWNER, "uninstall",
                 "(root's, mode 755)", "run the same command with sudo"),
                ("a folder of one's own that one may not write", OWNER, own,
                 lambda: (own / "share/man/man1").chmod(0o555), OWNER, "install",
                 f"may not change {own}/share/man/man1 ({OWNER}'s, mode 555)",
                 "Permission denied: install into another prefix"),
                ("a file of one's own that one may not write", OWNER, own,
                 lambda: (own / COPYRIGHT).chmod(0o444), OWNER, "uninstall",
                 f"may not change {own / COPYRIGHT} ({OWNER}'s, mode 444)",
                 "Permission denied: mend that and run the uninstall again"),
                ("a folder made there whose parent is locked", OWNER, own,
                 lambda: home.chmod(0o555), OWNER, "uninstall",
                 f"may not change {home} ({OWNER}'s, mode 555)")]:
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
                if "run the same command" in done.stderr or "sudo chown" in done.stderr:
                    self.ok(fixed(done, run_it, user))
                else:
                    continue
                if command == "install":
                    owner = "root" if (prefix / RECORD).stat().st_uid == 0 else OWNER
                    self.ok(uninstall(prefix, user=owner))
                self.assertEqual(tree(self.scratch), layout)

    def test_a_folder_that_cannot_be_removed_all_the_same_is_named_and_stays_recorded(self):
        # Root's folder, which all may write, in a sticky one: its files go,
        # but only root may remove the folder itself.
        prefix = self.scratch / "p"
        self.scratch.chmod(0o777)
        self.ok(run([CMAKE, "--install", BUILD, "--prefix", prefix], user=OWNER))
        folder = prefix / "share/doc/bst-get-size"
        sh("chown", "root:", folder, folder.parent)
        folder.chmod(0o777)
        folder.parent.chmod(0o1777)
        done = uninstall(prefix, user=OWNER)
        self.refused(done, f"'{folder}'", "Not all removed")
        self.assertIn(f"folder share/doc/bst-get-size\n", (prefix / RECORD).read_text())
        sh("chown", f"{OWNER}:", folder)
        self.ok(uninstall(prefix, user=OWNER))
        self.assertEqual(tree(self.scratch), [])

    def test_a_strip_that_fails_is_reported(self):
        program = BUILD / "bst-draw"
        kept = program.with_name("kept")
        program.rename(kept)
        try:
            shutil.copy(SOURCE / "tests/stand_in.sh", program)
            self.refused(install(self.scratch / "p", "--strip", build=BUILD),
                         f"Nothing installed: {shutil.which('objcopy')}: {program}: "
                         "file format not recognized")
            self.assertEqual(tree(self.scratch), [])
        finally:
            kept.replace(program)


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
        # Full from the start, where not even the record fits, then fuller
        # and fuller; the folders that a failed record leaves are undone.
        prefix = self.prefix
        for options in [[], ["--strip"]]:
            self.ok(install(prefix, *options, build=BUILD))
            whole = sum(pages(path) for path in prefix.rglob("*") if path.is_file())
            self.ok(uninstall(prefix))
            for room in sorted({0, whole // 4, whole // 2, whole - 1}):
                with self.subTest(options=options, pages=room):
                    self.remount(f"size={max(room, 1) * PAGE}")
                    if room == 0:
                        (self.disk / "full").write_bytes(b"\0" * PAGE)
                    done = install(prefix, *options, build=BUILD)
                    self.refused(done, "No space left on device")
                    (self.disk / "full").unlink(missing_ok=True)
                    self.remount("size=64m")
                    self.ok(install(prefix, *options, build=BUILD))
                    self.ok(uninstall(prefix))
                    self.assertEqual(tree(self.disk), [])

    def test_what_may_not_be_changed_by_anyone_is_named_with_the_systems_reason(self):
        # Root's own, and so no other user can help: another prefix, or mend.
        folder, program = self.prefix / "bin", self.prefix / PROGRAM
        for label, lock, unlock, path, reason in [
                ("a read-only file system", ["mount", "-o", "remount,ro", self.disk],
                 ["mount", "-o", "remount,rw", self.disk], self.disk, "Read-only file system"),
                ("an immutable folder", ["chattr", "+i", folder], ["chattr", "-i", folder],
                 folder, "Operation not permitted"),
                ("an immutable file", ["chattr", "+i", program], ["chattr", "-i", program],
                 program, "Operation not permitted")]:
            with self.subTest(label):
                self.ok(install(self.prefix, build=BUILD))
                installed = tree(self.disk)
                sh(*lock)
                try:
                    for done, words in [(uninstall(self.prefix), "Nothing removed:"),
                                        (install(self.prefix, build=BUILD), "Nothing installed:")]:
                        self.refused(done, words, f"root may not change {path}", "(root's",
                                     f"{reason}: ")
                        self.assertNotIn("chmod", done.stderr)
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
