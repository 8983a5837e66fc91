"""What the install tests share: where the build and CMake are, what an
install puts under its prefix, a scratch folder, and one way to run a
command."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

BUILD = os.environ["BST_BUILD_DIR"]
CMAKE = os.environ["BST_CMAKE"]
CPACK = str(Path(CMAKE).with_name("cpack"))
SOURCE = Path(__file__).resolve().parent.parent

PROGRAMS = ["bst-get-size", "bst-draw"]
INSTALLED = ([f"bin/{name}" for name in PROGRAMS]
             + ["share/doc/bst-get-size/copyright", "share/doc/bst-get-size/changelog.gz"]
             + [f"share/man/man1/{name}.1.gz" for name in PROGRAMS])
PROGRAM, COPYRIGHT = INSTALLED[0], "share/doc/bst-get-size/copyright"
RECORD = "share/bst-get-size/install-record.txt"
UNINSTALLER = "share/bst-get-size/uninstall.cmake"
# Prefixes whose folders are dpkg's, and what the install says of them.
SYSTEM_PREFIXES = ["/", "/usr"]
SYSTEM_REFUSAL = "is where Debian's packages live"
# The folders an install into an empty prefix makes, the prefix among them.
FOLDERS = sorted({"."} | {str(Path(path).parent) for path in INSTALLED + [RECORD]}
                 | {"share", "share/doc", "share/man"})


def run(command, user=None, cwd="/", environment=None, umask=-1, timeout=60):
    """command, as user if given (by runuser, as root), from cwd, with the
    environment less DESTDIR and SOURCE_DATE_EPOCH plus `environment`."""
    if user is not None and user != "root":
        command = ["runuser", "-u", user, "--", *command]
    variables = {k: v for k, v in os.environ.items() if k not in ("DESTDIR", "SOURCE_DATE_EPOCH")}
    return subprocess.run([str(part) for part in command], cwd=cwd,
                          env={**variables, **(environment or {})}, umask=umask,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          errors="surrogateescape",
                          timeout=timeout, check=False)


def install(prefix, *options, build=BUILD, **how):
    return run([CMAKE, "--install", build, "--prefix", prefix, *options], **how)


def uninstall(prefix, **how):
    return run([CMAKE, "-P", f"{prefix}/{UNINSTALLER}"], **how)


def record(prefix):
    """The paths that the record under `prefix` names."""
    lines = (Path(prefix) / RECORD).read_text(encoding="utf-8").splitlines()
    return sorted(line.split(" ")[-1] for line in lines)


def tree(root):
    """Every file and folder below root, as paths relative to it."""
    return sorted(str(path.relative_to(root)) for path in Path(root).rglob("*"))


def said(done):
    """What a command said on both streams, each run of white space as one
    space, for key words that CMake may have wrapped or indented."""
    return " ".join((done.stdout + done.stderr).split())


class ScratchTest(unittest.TestCase):
    """A test with a scratch folder of its own, which anyone may enter, and
    checks that an install or uninstall went as it should."""

    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp())
        self.scratch.chmod(0o755)
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)

    def ok(self, done):
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("CMake Warning", done.stderr)
        return done.stdout

    def refused(self, done, *words, status=1):
        """The command failed with `status`, saying each of `words`."""
        self.assertEqual(done.returncode, status, done.stdout + done.stderr)
        for word in words:
            self.assertIn(word, said(done))
        return done.stderr

    def assert_installed(self, prefix):
        self.assertTrue(all((Path(prefix) / path).is_file()
                            for path in INSTALLED + [RECORD, UNINSTALLER]),
                        tree(prefix))
