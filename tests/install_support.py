"""What the install tests share: where the build and CMake are, what an
install puts under its prefix, and one way to run a command."""

import hashlib
import os
import subprocess
from pathlib import Path

BUILD = os.environ["BST_BUILD_DIR"]
CMAKE = os.environ["BST_CMAKE"]
CPACK = str(Path(CMAKE).with_name("cpack"))
SOURCE = Path(__file__).resolve().parent.parent

INSTALLED = ["bin/bst-get-size", "share/doc/bst-get-size/copyright",
             "share/doc/bst-get-size/changelog.gz", "share/man/man1/bst-get-size.1.gz"]
RECORD = "share/bst-get-size/install-record.txt"
UNINSTALLER = "share/bst-get-size/uninstall.cmake"
CHECKS = "share/bst-get-size/checks.cmake"


def run(command, user=None, cwd="/", environment=None, umask=-1, stdin=None, timeout=120):
    """command, as user if given (by runuser, as root), from cwd, with the
    environment less DESTDIR and SOURCE_DATE_EPOCH plus `environment`."""
    if user is not None and user != "root":
        command = ["runuser", "-u", user, "--", *command]
    variables = {k: v for k, v in os.environ.items() if k not in ("DESTDIR", "SOURCE_DATE_EPOCH")}
    return subprocess.run(command, cwd=cwd, env={**variables, **(environment or {})},
                          umask=umask, stdin=stdin, capture_output=True, text=True,
                          timeout=timeout, check=False)


def install(prefix, *options, **how):
    return run([CMAKE, "--install", BUILD, "--prefix", str(prefix), *options], **how)


def uninstall(prefix, **how):
    return run([CMAKE, "-P", f"{prefix}/{UNINSTALLER}"], **how)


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
