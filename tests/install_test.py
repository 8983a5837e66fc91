"""The install and its uninstall: the uninstall that an install puts under
the prefix takes away exactly the files and folders that installs put
there, acts on nothing outside the prefix, removes nothing where it may
not remove everything, and takes over what 1.2.0 and 1.3.0 recorded in
the build folder; what the install makes is readable by all whatever the
umask; an install as root goes into no other user's folder and leaves the
build folder to its owner; and the package is dated and checked as it
should be."""

import email.utils
import gzip
import hashlib
import io
import os
import pty
import pwd
import re
import shutil
import stat
import subprocess
import tarfile
import tempfile
import unittest
from pathlib import Path

BUILD = os.environ["BST_BUILD_DIR"]
CMAKE = os.environ["BST_CMAKE"]
CPACK = str(Path(CMAKE).with_name("cpack"))
SOURCE = Path(__file__).resolve().parent.parent

INSTALLED = ["bin/bst-get-size", "share/doc/bst-get-size/copyright",
             "share/doc/bst-get-size/changelog.gz", "share/man/man1/bst-get-size.1.gz"]
RECORD = "share/bst-get-size/install-record.txt"
UNINSTALLER = "share/bst-get-size/uninstall.cmake"


def without_destdir():
    return {k: v for k, v in os.environ.items() if k != "DESTDIR"}


def cmake(*arguments, destdir=None, umask=-1):
    environment = without_destdir()
    if destdir is not None:
        environment["DESTDIR"] = str(destdir)
    return subprocess.run([CMAKE, *arguments], capture_output=True, text=True,
                          env=environment, umask=umask, timeout=60, check=False)


def uninstall(prefix):
    return cmake("-P", f"{prefix}/{UNINSTALLER}")


def tree(root):
    """Every file and folder below root, as paths relative to it."""
    return sorted(str(path.relative_to(root)) for path in Path(root).rglob("*"))


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def old_record(build, prefix, folders, files):
    """What 1.2.0 and 1.3.0 kept in the build folder for an install into
    prefix: its folders and files, these relative to it."""
    record = Path(build) / "installs" / (hashlib.sha1(str(prefix).encode()).hexdigest() + ".txt")
    record.parent.mkdir(exist_ok=True)
    lines = [f"destination {prefix}"] + [f"folder {prefix / f}" if f else f"folder {prefix}"
                                         for f in folders]
    lines += [f"file {sha256(prefix / f)} {prefix / f}" for f in files]
    record.write_text("".join(line + "\n" for line in lines))
    return record


def plant_old_install(prefix):
    """An install that an earlier release made into a new prefix, with a file
    that this release does not install."""
    folders = ["", "bin", "share", "share/doc", "share/doc/bst-get-size"]
    files = ["bin/bst-get-size", "share/doc/bst-get-size/README.old"]
    for folder in folders:
        (prefix / folder).mkdir(exist_ok=True)
    for file in files:
        (prefix / file).write_text("from an earlier release\n")
        # Older than this build, as such a file is.
        os.utime(prefix / file, (0, 0))
    return folders, files


class Uninstall(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.scratch)], check=True)

    def install(self, prefix, destdir=None, umask=-1):
        done = cmake("--install", BUILD, "--prefix", str(prefix), destdir=destdir, umask=umask)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def assert_uninstalled(self, prefix):
        done = uninstall(prefix)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_removes_each_file_once_the_folders_it_made_and_itself(self):
        # Again into the same prefix, also spelled with a trailing slash or
        # with "..": one record, each file in it once. A prefix reached
        # through a symbolic link keeps the link and the folder it leads to.
        (self.scratch / "real").mkdir()
        (self.scratch / "link").symlink_to("real")
        plain, linked = self.scratch / "prefix", self.scratch / "link"
        for prefix, spellings in [(plain, [plain, plain, f"{plain}/", self.scratch / "gone/../prefix"]),
                                  (linked, [linked])]:
            with self.subTest(prefix=prefix):
                for spelling in spellings:
                    self.install(spelling)
                self.assertTrue(all((prefix / path).is_file() for path in INSTALLED))
                said = self.assert_uninstalled(prefix)
                for path in INSTALLED + [RECORD, UNINSTALLER]:
                    self.assertEqual(said.count(f"-- Removed: {prefix / path}\n"), 1, said)
                self.assertNotIn("Already gone", said)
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

    def test_a_file_changed_or_made_a_folder_since_the_install_stays(self):
        prefix = self.scratch / "prefix"
        self.install(prefix)
        program, copyright_file = prefix / "bin/bst-get-size", prefix / INSTALLED[1]
        program.write_bytes(b"#!/bin/sh\n")
        copyright_file.unlink()
        copyright_file.mkdir()
        said = self.assert_uninstalled(prefix)
        self.assertIn(f"-- Left in place, changed since the install: {program}\n", said)
        self.assertIn(f"-- Already gone: {copyright_file}\n", said)
        self.assertEqual(tree(prefix), ["bin", "bin/bst-get-size", "share", "share/doc",
                                        "share/doc/bst-get-size", INSTALLED[1]])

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
        done = cmake("-P", str(SOURCE / "cmake/uninstall.cmake"))
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn(" Nothing removed: run the uninstall that the install put under its "
                      "prefix:\n   sudo cmake -P /usr/local/share/bst-get-size/uninstall.cmake",
                      done.stderr)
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
        self.install("/usr", destdir=self.scratch, umask=0o077)
        self.assertEqual(tree(self.scratch / "usr"),
                         ["bin", INSTALLED[0], "share", "share/doc", "share/doc/bst-get-size",
                          INSTALLED[2], INSTALLED[1], "share/man", "share/man/man1", INSTALLED[3]])
        self.assertEqual({folder: oct(stat.S_IMODE((self.scratch / folder).stat().st_mode))
                          for folder in ["usr", "usr/share", "usr/bin", "usr/share/doc"]},
                         {"usr": "0o750", "usr/share": "0o700", "usr/bin": "0o755",
                          "usr/share/doc": "0o755"})

    def test_what_it_makes_is_readable_by_all_under_a_strict_umask(self):
        prefix = self.scratch / "new" / "prefix"
        self.install(prefix, umask=0o077)
        modes = {path: stat.S_IMODE((self.scratch / path).stat().st_mode)
                 for path in tree(self.scratch)}
        expected = {path: 0o755 if (self.scratch / path).is_dir()
                    or path.endswith("/bin/bst-get-size") else 0o644 for path in modes}
        self.assertIn(f"new/prefix/{RECORD}", modes)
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
        prefix = self.scratch / "my tools"
        self.install(prefix)
        page = gzip.decompress((prefix / INSTALLED[3]).read_bytes()).decode()
        named = re.findall(r"^\.I \\%(\S+)$", page, re.MULTILINE)
        self.assertEqual(named, ["share/doc/bst-get-size/copyright",
                                 "/usr/share/doc/bst-get-size/copyright"])
        self.assertTrue((prefix / named[0]).is_file())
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
        done = cmake("-D", "CPACK_GENERATOR=DEB", "-D", f"CPACK_PACKAGE_FILES={package}",
                     "-P", str(SOURCE / "cmake/DebMemberModes.cmake"))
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


def newest_release_time():
    """The time of CHANGELOG.md's newest release, as seconds since 1970:
    midnight UTC where it gives only the day."""
    date = re.search(r"^## \S+ \(([^)]+)\)$", (SOURCE / "CHANGELOG.md").read_text(),
                     re.MULTILINE)[1]
    if ":" not in date:
        date += " 00:00:00 +0000"
    return int(email.utils.parsedate_to_datetime(date).timestamp())


@unittest.skipUnless(shutil.which("dpkg-shlibdeps") and shutil.which("file"),
                     "the package needs dpkg-dev and file")
class Package(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.scratch)

    def test_every_file_is_dated_by_the_newest_release_or_by_SOURCE_DATE_EPOCH(self):
        release = newest_release_time()
        for generator, environment, date in [("DEB", {}, release),
                                             ("DEB", {"SOURCE_DATE_EPOCH": "1000000000"}, 1000000000),
                                             ("TGZ", {}, release)]:
            with self.subTest(generator=generator, environment=environment):
                folder = self.scratch / f"{generator}{len(environment)}"
                variables = {k: v for k, v in without_destdir().items() if k != "SOURCE_DATE_EPOCH"}
                done = subprocess.run([CPACK, "-G", generator, "--config", f"{BUILD}/CPackConfig.cmake",
                                       "-B", str(folder)], env={**variables, **environment},
                                      capture_output=True, text=True, timeout=120, check=False)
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

    def test_only_the_debian_package_needs_dpkg_shlibdeps_and_file(self):
        for generator, hidden, refused in [("DEB", {"dpkg-shlibdeps"}, True),
                                           ("DEB", {"file"}, True),
                                           ("TGZ", {"dpkg-shlibdeps", "file"}, False)]:
            with self.subTest(generator=generator, hidden=hidden):
                # Every command on the PATH but the hidden ones.
                commands = self.scratch / "-".join(sorted(hidden))
                commands.mkdir()
                for folder in os.environ["PATH"].split(os.pathsep):
                    for command in Path(folder).glob("*") if Path(folder).is_dir() else []:
                        if command.name not in hidden and not (commands / command.name).exists():
                            (commands / command.name).symlink_to(command)
                done = subprocess.run([CMAKE, "-D", f"CPACK_GENERATOR={generator}",
                                       "-D", "CPACK_BST_RELEASE_EPOCH=0",
                                       "-P", str(SOURCE / "cmake/CPackProjectConfig.cmake")],
                                      env={**without_destdir(), "PATH": str(commands)},
                                      capture_output=True, text=True, timeout=60, check=False)
                if refused:
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn("The Debian package needs dpkg-shlibdeps and file: "
                                  "apt-get install dpkg-dev file\n", done.stderr)
                else:
                    self.assertEqual((done.returncode, done.stderr), (0, ""))


@unittest.skipUnless(os.geteuid() == 0, "needs root, to install as root from another user's build")
@unittest.skipUnless(shutil.which("dpkg-shlibdeps") and shutil.which("file"),
                     "the package needs dpkg-dev and file")
class InstallAsRoot(unittest.TestCase):
    """A scratch user owns a copy of the source and its build folder; root
    installs from it into a prefix of root's own."""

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
        self.root_scratch = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.root_scratch)

    def run_ok(self, command, as_owner, cwd=None):
        if as_owner:
            command = ["runuser", "-u", self.owner, "--", "env", f"HOME={self.home}", *command]
        done = subprocess.run(command, cwd=cwd or self.source, env=without_destdir(),
                              capture_output=True, text=True, timeout=120, check=False)
        self.assertEqual(done.returncode, 0, f"{command}:\n{done.stdout}{done.stderr}")
        return done.stdout

    def assert_build_folder_is_the_owners(self):
        uid = pwd.getpwnam(self.owner).pw_uid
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
        root_prefix, own_prefix = self.root_scratch / "usr-local", self.home / ".local"
        build = self.source / "build"
        self.run_ok([CMAKE, "--preset", "default", "-DBST_BUILD_TESTS=OFF",
                     "-DBST_BUILD_BENCHMARKS=OFF"], as_owner=True)
        self.run_ok([CMAKE, "--build", "--preset", "default"], as_owner=True)
        # What 1.2.0's install as root left: its record and the manifest,
        # both root's.
        root_prefix.mkdir()
        old_record(build, root_prefix, *plant_old_install(root_prefix))
        (build / "install_manifest.txt").write_text("")
        for command in [["--strip"], ["--component", "Unspecified"]]:
            self.run_ok([CMAKE, "--install", "build", "--prefix", str(root_prefix), *command],
                        as_owner=False)
            self.assert_build_folder_is_the_owners()

        self.run_ok([CPACK, "-G", "DEB"], as_owner=True, cwd=build)
        (package,) = build.glob("*.deb")
        contents = self.run_ok(["dpkg-deb", "--contents", str(package)], as_owner=True)
        self.assertEqual(sorted(line.split()[-1] for line in contents.splitlines()),
                         ["./usr/", "./usr/bin/", f"./usr/{INSTALLED[0]}", "./usr/share/",
                          "./usr/share/doc/", "./usr/share/doc/bst-get-size/",
                          f"./usr/{INSTALLED[2]}", f"./usr/{INSTALLED[1]}", "./usr/share/man/",
                          "./usr/share/man/man1/", f"./usr/{INSTALLED[3]}"])
        # With sudo into the owner's own folder: refused before anything is
        # written, with what to do instead.
        done = subprocess.run([CMAKE, "--install", "build", "--prefix", str(own_prefix)],
                              cwd=self.source, env=without_destdir(), capture_output=True,
                              text=True, timeout=120, check=False)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn(f" Nothing installed: {self.home} is {self.owner}'s, and neither "
                      f"{self.owner}'s uninstall\n", done.stderr)
        self.assertIn(f"install as {self.owner}, the same command without sudo\n", done.stderr)
        self.assertEqual(tree(self.home), [])
        self.assert_build_folder_is_the_owners()
        for command in [[], ["--component", "Unspecified"]]:
            self.run_ok([CMAKE, "--install", "build", "--prefix", str(own_prefix), *command],
                        as_owner=True)
        self.run_ok([CMAKE, "-P", f"{own_prefix}/{UNINSTALLER}"], as_owner=True)
        self.assertEqual(tree(self.home), [])
        self.assert_build_folder_is_the_owners()

        shutil.rmtree(self.source)
        said = self.run_ok([CMAKE, "-P", f"{root_prefix}/{UNINSTALLER}"], as_owner=False,
                           cwd=self.scratch)
        self.assertIn(f"-- Removed: {root_prefix}/share/doc/bst-get-size/README.old\n", said)
        self.assertEqual(tree(self.root_scratch), [])

    def run_as(self, user, command):
        """command as user (root runs it as it is), from a folder that
        anyone may enter."""
        if user != "root":
            command = ["runuser", "-u", user, "--", *command]
        return subprocess.run(command, cwd="/", env=without_destdir(), capture_output=True,
                              text=True, timeout=120, check=False)

    def install_into(self, prefix, owner):
        """A root install from the build folder, then made owner's, with
        the folder it is in, as if owner had made it."""
        prefix.parent.chmod(0o755)
        subprocess.run(["chown", "root:", str(prefix.parent)], check=True)
        self.run_ok([CMAKE, "--install", BUILD, "--prefix", str(prefix)], as_owner=False)
        if owner != "root":
            subprocess.run(["chown", "-R", f"{owner}:", str(prefix.parent)], check=True)

    def follow(self, advice, user):
        """Runs the uninstall as a refusal said to: its commands first, then
        as the user it names, if any."""
        for command in re.findall(r"(?:sudo )?(ch(?:mod|own) .*)$", advice, re.MULTILINE):
            self.assertEqual(self.run_as(user, command.split()).returncode, 0, command)
        named = re.search(r"run the uninstall as ([^ ,]+)", advice)
        if "run the uninstall with sudo" in advice:
            user = "root"
        elif named:
            user = named[1]
        return self.run_as(user, [CMAKE, "-P", f"{self.prefix}/{UNINSTALLER}"])

    def assert_refused_then_followed(self, user, stat_line, advice):
        """The uninstall, run as user, removes nothing and says what to do
        in so many words; done as it says, it removes everything."""
        installed = tree(self.root_scratch)
        done = self.run_as(user, [CMAKE, "-P", f"{self.prefix}/{UNINSTALLER}"])
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertEqual(done.stdout, "")
        self.assertIn(stat_line, done.stderr)
        self.assertIn(advice, done.stderr)
        self.assertEqual(tree(self.root_scratch), installed)
        done = self.follow(done.stderr, user)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(tree(self.root_scratch), ["place"])

    def prepare_place(self):
        """A folder of root's that anyone may enter, for the prefix."""
        self.root_scratch.chmod(0o755)
        place = self.root_scratch / "place"
        place.mkdir(mode=0o755)
        self.prefix = place / "prefix"
        return place

    def test_as_root_a_record_that_another_user_can_write_is_refused_with_what_to_do(self):
        place = self.prepare_place()
        prefix, owner = self.prefix, self.owner
        record = prefix / RECORD
        # Who installed, what was changed since, the owner of the path that
        # the refusal names, and what it says to do.
        for installer, change, path, named_owner, advice in [
                (owner, [], record, owner,
                 f"{owner} installed it: run the uninstall as {owner}, without sudo"),
                ("root", ["chmod", "o+w"], record, "root", f"sudo chmod go-w {record}"),
                ("root", ["chmod", "g+w"], prefix, "root", f"sudo chmod go-w {prefix}"),
                ("root", ["chown", owner], place, owner,
                 f"root installed it in {owner}'s folder: give it to {owner} with\n"
                 f"   sudo chown -R {owner}: {prefix}\n"
                 f"   then run the uninstall as {owner}, without sudo")]:
            with self.subTest(installer=installer, change=change, path=path):
                self.install_into(prefix, installer)
                if change:
                    subprocess.run([*change, str(path)], check=True)
                self.assert_refused_then_followed(
                    "root", "no one but root can write; not so (owner, mode, path):\n"
                    f"   {named_owner} ", advice)

    def test_without_the_rights_it_needs_it_removes_nothing_and_says_who_may(self):
        self.prepare_place()
        prefix, owner = self.prefix, self.owner
        for installer, runner, locked, advice in [
                ("root", owner, None,
                 f"you may not remove {prefix}/bin/bst-get-size; run the uninstall with sudo"),
                (owner, "nobody", None,
                 f"you may not remove {prefix}/bin/bst-get-size; run the uninstall as {owner}, "
                 "the folder's owner"),
                (owner, owner, "share/man/man1",
                 f"you may not remove {prefix}/share/man/man1/bst-get-size.1.gz; make the folder "
                 f"writable for you with chmod u+w {prefix}/share/man/man1")]:
            with self.subTest(installer=installer, runner=runner, locked=locked):
                self.install_into(prefix, installer)
                if locked:
                    (prefix / locked).chmod(0o555)
                self.assert_refused_then_followed(runner, " Nothing removed: ", advice)

    def test_a_read_only_file_goes_without_a_question_on_a_terminal(self):
        # rm asks before it removes a file that its user may not write, when
        # it reads from a terminal; root may write any.
        self.prepare_place()
        self.install_into(self.prefix, self.owner)
        (self.prefix / INSTALLED[1]).chmod(0o444)
        terminal, typist = pty.openpty()
        self.addCleanup(os.close, terminal)
        self.addCleanup(os.close, typist)
        done = subprocess.run(["runuser", "-u", self.owner, "--", CMAKE, "-P",
                               f"{self.prefix}/{UNINSTALLER}"], stdin=typist, cwd="/",
                              capture_output=True, text=True, env=without_destdir(),
                              timeout=10, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(tree(self.root_scratch), ["place"])

    def test_a_removal_that_fails_midway_is_named_and_the_record_stays(self):
        self.prepare_place()
        prefix = self.prefix
        self.install_into(prefix, self.owner)
        # A folder that all may write, but where only root may remove root's
        # file: the owner's uninstall finds out when it removes it.
        folder = prefix / "share/doc/bst-get-size"
        copyright_file = prefix / INSTALLED[1]
        subprocess.run(["chown", "root:", str(folder), str(copyright_file)], check=True)
        folder.chmod(0o1777)
        done = self.run_as(self.owner, [CMAKE, "-P", f"{prefix}/{UNINSTALLER}"])
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn(f"'{copyright_file}'", done.stderr)
        self.assertIn("Not all removed: the record and the uninstall stay, to be run again",
                      done.stderr)
        self.assertEqual(done.stdout, "".join(f"-- Removed: {prefix / path}\n"
                                              for path in INSTALLED if path != INSTALLED[1]))
        self.assertEqual(sorted(str(path.relative_to(prefix)) for path in prefix.rglob("*")
                                if not path.is_dir()), sorted([INSTALLED[1], RECORD, UNINSTALLER]))
        # Once it may, it is run again and ends the job.
        subprocess.run(["chown", f"{self.owner}:", str(copyright_file)], check=True)
        done = self.run_as(self.owner, [CMAKE, "-P", f"{prefix}/{UNINSTALLER}"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.count("-- Already gone: "), 3, done.stdout)
        self.assertEqual(tree(self.root_scratch), ["place"])


if __name__ == "__main__":
    unittest.main()
