"""The built program on a pseudo-terminal, typed at as a person would:
what is on the screen before and after each key press, and how it ends."""

import os
import pty
import select
import signal
import time
import unittest

import session_model as model
from session_model import BANNER, PROMPT, RETRY

PROGRAM = os.environ["BST_GET_SIZE"]
ENTER = b"\r"
CTRL_D = b"\x04"


def on_screen(text):
    """The terminal turns each line feed the program writes into CR LF."""
    return text.replace(b"\n", b"\r\n")


class Terminal:
    def __init__(self):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(PROGRAM, [PROGRAM])
        self.screen = b""
        self.status = None
        self.closed = False

    def read_for(self, seconds):
        """Collects output until `seconds` pass with none arriving, or the
        program has closed the terminal and all it wrote has been read."""
        while not self.closed and select.select([self.fd], [], [], seconds)[0]:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:  # EIO: no one holds the terminal open any more
                chunk = b""
            if not chunk:
                self.closed = True
            self.screen += chunk

    def read_until(self, text, seconds=10):
        deadline = time.monotonic() + seconds
        while not self.screen.endswith(text) and time.monotonic() < deadline:
            self.read_for(0.05)
        return self.screen

    def type(self, keys):
        self.screen = b""
        os.write(self.fd, keys)

    def running(self):
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid:
            self.status = status
        return pid == 0

    def wait(self, seconds=10):
        """Reads to the end of what the program writes, then takes its exit
        status: it may exit before its last output has been read."""
        deadline = time.monotonic() + seconds
        while not self.closed and time.monotonic() < deadline:
            self.read_for(0.05)
        while self.running() and time.monotonic() < deadline:
            time.sleep(0.01)
        return self.status

    def close(self):
        if self.status is None and self.running():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


class TypedSession(unittest.TestCase):
    def setUp(self):
        self.terminal = Terminal()
        self.addCleanup(self.terminal.close)

    def assertWaitsAfter(self, screen):
        self.assertEqual(self.terminal.read_until(screen), screen)
        self.terminal.read_for(0.3)
        self.assertEqual(self.terminal.screen, screen, "wrote more without new input")
        self.assertTrue(self.terminal.running())

    def assertEndsCleanly(self, screen):
        status = self.terminal.wait()
        self.assertEqual(self.terminal.screen, screen)
        self.assertIsNotNone(status, "still running")
        self.assertTrue(os.WIFEXITED(status))
        self.assertEqual(os.WEXITSTATUS(status), 0)

    def test_prompt_retry_report_and_ctrl_d(self):
        self.assertWaitsAfter(on_screen(BANNER + PROMPT))

        self.terminal.type(b"abc" + ENTER)
        self.assertWaitsAfter(b"abc\r\n" + RETRY)

        self.terminal.type(b"42" + ENTER)
        tree = model.Tree()
        tree.insert(42)
        self.assertWaitsAfter(b"42\r\n" + on_screen(tree.report() + PROMPT))

        self.terminal.type(CTRL_D)
        self.assertEndsCleanly(b"\r\n")

    def test_empty_lines_are_skipped_quietly(self):
        self.assertWaitsAfter(on_screen(BANNER + PROMPT))
        self.terminal.type(ENTER + b"   " + ENTER)
        self.assertWaitsAfter(b"\r\n   \r\n")

    def test_ctrl_d_ends_a_cut_off_token_at_once(self):
        self.assertWaitsAfter(on_screen(BANNER + PROMPT))
        # The first Ctrl-D hands over the "-", the second ends the input;
        # the rejected token needs no third.
        self.terminal.type(b"-" + CTRL_D)
        self.assertWaitsAfter(b"-")
        self.terminal.type(CTRL_D)
        self.assertEndsCleanly(on_screen(RETRY + b"\n"))


if __name__ == "__main__":
    unittest.main()
