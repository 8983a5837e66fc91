"""The built program when its input or output fails, when it is fed hostile
input, and when it is interrupted."""

import fcntl
import os
import resource
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import session_model as model
from exact import assert_same
from session_model import BANNER, END, PROMPT, RETRY, passes

PROGRAM = os.environ["BST_GET_SIZE"]
# The program with an operator new that fails from the allocation that
# BST_FAIL_ALLOCATION numbers on.
FAILING_NEW = os.environ["BST_GET_SIZE_FAILING_NEW"]
SANITIZED = os.environ.get("BST_SANITIZE") == "ON"


def with_redirections(redirections):
    """The command that starts the program with shell redirections such as '>&-'."""
    return ["sh", "-c", 'exec "$0" ' + redirections, PROGRAM]


def shell(redirections, data=b""):
    """Runs the program with shell redirections."""
    return subprocess.run(with_redirections(redirections), input=data, capture_output=True,
                          timeout=20, check=False)


def input_file(data):
    """A temporary file holding `data`, open for reading at its start."""
    file = tempfile.TemporaryFile()
    file.write(data)
    file.seek(0)
    return file


def peak_memory_kib(pid):
    """The peak resident memory of a running process so far."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise LookupError("no VmHWM")


class OutputFails(unittest.TestCase):
    def assertWriteError(self, result, reason):
        self.assertEqual(result.stderr, b"bst-get-size: write error: " + reason + b"\n")
        self.assertEqual(result.returncode, 1)

    def test_full_disk(self):
        self.assertWriteError(shell(">/dev/full", b"1\n2\n"), b"No space left on device")

    def test_closed_output(self):
        self.assertWriteError(shell(">&-", b"1\n2\n"), b"Bad file descriptor")

    def test_output_that_refuses_every_write(self):
        # A sealed memfd fails each write with EPERM, whose value is below
        # EINTR's: the error must not be taken for an interruption.
        sealed = os.memfd_create("sealed", os.MFD_ALLOW_SEALING)
        fcntl.fcntl(sealed, fcntl.F_ADD_SEALS, fcntl.F_SEAL_WRITE)
        result = subprocess.run([PROGRAM], input=b"1\n", stdout=sealed, stderr=subprocess.PIPE,
                                timeout=20, check=False)
        os.close(sealed)
        self.assertWriteError(result, b"Operation not permitted")

    def test_reader_gone_while_the_caller_ignores_sigpipe(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        result = subprocess.run([PROGRAM], input=b"1\n", stdout=write_end, stderr=subprocess.PIPE,
                                restore_signals=False, timeout=20, check=False)
        os.close(write_end)
        self.assertWriteError(result, b"Broken pipe")

    def test_stops_before_reading_once_output_is_lost(self):
        with input_file(b"1\n2\n3\n") as stdin, open("/dev/full", "wb") as full:
            result = subprocess.run([PROGRAM], stdin=stdin, stdout=full, stderr=subprocess.PIPE,
                                    timeout=20, check=False)
            self.assertEqual(os.lseek(stdin.fileno(), 0, os.SEEK_CUR), 0, "input was read")
        self.assertWriteError(result, b"No space left on device")

    def test_reader_that_stops_early_ends_it_quietly(self):
        data = b"".join(b"%d\n" % i for i in range(1, 301))
        with input_file(data) as stdin:
            process = subprocess.Popen([PROGRAM], stdin=stdin, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
            for _ in range(3):
                process.stdout.readline()
            process.stdout.close()
            self.assertEqual(process.stderr.read(), b"")
            self.assertEqual(process.wait(timeout=20), -signal.SIGPIPE)
            process.stderr.close()


def loopback_connection():
    """Both ends of a TCP connection on the loopback: (peer, program's end)."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        peer = socket.create_connection(listener.getsockname())
        end, _ = listener.accept()
    return peer, end


def queued(sock, request):
    """Bytes in a socket's receive (FIONREAD) or send (TIOCOUTQ) queue."""
    return struct.unpack("i", fcntl.ioctl(sock.fileno(), request, b"\0" * 4))[0]


class InputFails(unittest.TestCase):
    """A failed read ends the run as the end of input would have ended it
    just before the token, or the rest of a line, that the failure cut."""

    def assertReadError(self, result, reason, read_before_cut=b""):
        self.assertEqual(result.stdout, model.session(read_before_cut))
        self.assertEqual(result.stderr, b"bst-get-size: read error: " + reason + b"\n")
        self.assertEqual(result.returncode, 1)

    def test_closed_input(self):
        self.assertReadError(shell("<&-"), b"Bad file descriptor")

    def test_directory_as_input(self):
        self.assertReadError(shell("</"), b"Is a directory")

    def test_file_of_a_process_that_is_gone(self):
        # Reading the /proc file of a reaped process fails with ESRCH, whose
        # value is below EINTR's.
        child = subprocess.Popen(["true"])
        with open(f"/proc/{child.pid}/stat", "rb", buffering=0) as gone:
            child.wait()
            result = subprocess.run([PROGRAM], stdin=gone, capture_output=True, timeout=20,
                                    check=False)
        self.assertReadError(result, b"No such process")

    def test_connection_reset(self):
        cases = {b"12": b"", b"abc": b"", b"-": b"", b"99999999999": b"",
                 b"7\n12": b"7\n", b"5 abc": b"5 ", b"3.7": b"3", b"abc\n": b"abc\n", b"8 ": b"8 "}
        for data, read_before_cut in cases.items():
            with self.subTest(data=data):
                peer, end = loopback_connection()
                with peer, end:
                    process = subprocess.Popen([PROGRAM], stdin=end, stdout=subprocess.PIPE,
                                               stderr=subprocess.PIPE)
                    peer.sendall(data)
                    # Reset only once the program has taken all of it: the
                    # peer's data is acknowledged and none of it is unread.
                    deadline = time.monotonic() + 20
                    while queued(peer, termios.TIOCOUTQ) or queued(end, termios.FIONREAD):
                        self.assertLess(time.monotonic(), deadline, "the program read nothing")
                        time.sleep(0.01)
                    peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    peer.close()
                    out, err = process.communicate(timeout=20)
                self.assertReadError(subprocess.CompletedProcess([], process.returncode, out, err),
                                     b"Connection reset by peer", read_before_cut)

def still_non_blocking(pid, fd):
    """Whether a running process's descriptor still has O_NONBLOCK, which
    belongs to the open file description that it shares with others."""
    with open(f"/proc/{pid}/fdinfo/{fd}", encoding="ascii") as info:
        flags = next(line.split()[1] for line in info if line.startswith("flags:"))
    return bool(int(flags, 8) & os.O_NONBLOCK)


class NonBlocking(unittest.TestCase):
    """A descriptor that another holder has left non-blocking answers "not
    yet" where a blocking one would wait: the program waits too, leaving
    the flag as it found it, and the session is the one a blocking
    descriptor gives."""

    def assertWholeSession(self, process, out, data):
        assert_same(self, out, model.session(data))
        self.assertEqual(process.stderr.read(), b"")
        self.assertEqual(process.wait(timeout=20), 0)
        process.stderr.close()

    def test_input_that_arrives_late_and_in_pieces(self):
        # Cut inside numbers, words and white space; the first piece comes
        # only after the program has found nothing to read.
        pieces = [b"1", b"2\n3", b"0 ab", b"c\n-", b"4\n\n 7", b" 8"]
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        process = subprocess.Popen([PROGRAM], stdin=read_end, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        os.close(read_end)
        for piece in pieces:
            time.sleep(0.05)
            try:
                os.write(write_end, piece)
            except BrokenPipeError:  # it stopped reading: the checks below tell how
                break
        else:  # it waits for more
            self.assertTrue(still_non_blocking(process.pid, 0), "O_NONBLOCK cleared")
        os.close(write_end)
        out = process.stdout.read()
        process.stdout.close()
        self.assertWholeSession(process, out, b"".join(pieces))

    def test_output_read_slowly(self):
        # Ascending values grow reports of some MiB in all, many times what
        # the pipe holds.
        data = b"".join(b"%d\n" % i for i in range(1, 121))
        read_end, write_end = os.pipe()
        os.set_blocking(write_end, False)
        with input_file(data) as stdin:
            process = subprocess.Popen([PROGRAM], stdin=stdin, stdout=write_end,
                                       stderr=subprocess.PIPE)
        os.close(write_end)
        with open(read_end, "rb", buffering=0) as reader:
            out = b""
            for _ in range(20):  # slowly at first: the pipe stays full
                time.sleep(0.02)
                out += reader.read(4096)
            self.assertTrue(still_non_blocking(process.pid, 1), "O_NONBLOCK cleared")
            while chunk := reader.read(1 << 20):
                out += chunk
        self.assertGreater(len(out), 1 << 20)
        self.assertWholeSession(process, out, data)


class Messages(unittest.TestCase):
    def test_each_message_is_one_write(self):
        no_memory = {**os.environ, "BST_FAIL_ALLOCATION": "1"}
        cases = [(with_redirections("</"), None, b"bst-get-size: read error: Is a directory\n"),
                 (with_redirections(">/dev/full"), None,
                  b"bst-get-size: write error: No space left on device\n"),
                 ([FAILING_NEW], no_memory, b"bst-get-size: memory exhausted\n")]
        for command, environment, message in cases:
            with self.subTest(message=message):
                ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
                with ours:
                    with theirs:
                        process = subprocess.Popen(
                            command, env=environment,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=theirs)
                    writes = []
                    while packet := ours.recv(65536):
                        writes.append(packet)
                self.assertEqual(process.wait(timeout=20), 1)
                self.assertEqual(writes, [message])


class MemoryExhausted(unittest.TestCase):
    """Memory exhausted ends the run as a failed read or write does: what
    was written stays, one line tells why, and the status is 1."""

    MESSAGE = b"bst-get-size: memory exhausted\n"

    def assertMemoryExhausted(self, result, data):
        """The output must stop before the banner or right after the prompt
        whose value found no memory."""
        self.assertEqual(result.stderr, self.MESSAGE)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(model.session(data).startswith(result.stdout), "not what was written")
        self.assertTrue(result.stdout == b"" or result.stdout.endswith(PROMPT), result.stdout[-80:])

    def test_each_allocation_failing_in_turn(self):
        # Deeper and deeper, so that the walks' stack grows several times
        # besides a node at each insertion.
        data = b"50 30 70 20 60 20\n1 2 3 4 5 6 7 8 9\n-5 -5\n"
        full = model.session(data)
        ends = [at + len(PROMPT) for at in range(len(full)) if full.startswith(PROMPT, at)]
        cut_at_each_insertion = {b""} | {full[:end] for end in ends[:-1]}
        cuts = set()
        for nth in range(1, 200):
            result = subprocess.run([FAILING_NEW], input=data, capture_output=True, timeout=20,
                                    env={**os.environ, "BST_FAIL_ALLOCATION": str(nth)},
                                    check=False)
            if result.returncode == 0:
                break
            with self.subTest(failing=nth):
                self.assertMemoryExhausted(result, data)
            cuts.add(result.stdout)
        self.assertEqual((result.stdout, result.stderr), (full, b""), "once nothing fails")
        self.assertEqual(cuts, cut_at_each_insertion)

    @unittest.skipIf(SANITIZED, "sanitizers reserve address space of their own")
    def test_under_an_address_space_limit(self):
        # The real allocator, and the exception thrown with no memory left
        # to throw it, under a limit such as a user's shell sets: the
        # smallest limit, to the page, that lets a session through, and one
        # page less. (The allocator takes room for some thousand nodes at
        # start-up, so a run that fails later takes hundreds of megabytes
        # of reports.)
        data = b"50 30 70\n"

        def run(pages):
            limit = pages * resource.getpagesize()
            return subprocess.run(
                [PROGRAM], input=data, capture_output=True, timeout=20, check=False,
                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))

        failing, passing = 1, 1 << 18  # 1 GiB
        self.assertEqual(run(passing).returncode, 0)
        while passing - failing > 1:
            pages = (failing + passing) // 2
            if run(pages).returncode == 0:
                passing = pages
            else:
                failing = pages
        self.assertMemoryExhausted(run(failing), data)


class HostileInput(unittest.TestCase):
    def assertSession(self, data, *steps):
        with input_file(data) as stdin:
            result = subprocess.run([PROGRAM], stdin=stdin, capture_output=True, timeout=60,
                                    check=False)
        self.assertEqual(result.stdout, BANNER + PROMPT + passes(*steps) + END)
        self.assertEqual(result.returncode, 0)

    @unittest.skipIf(SANITIZED, "sanitizers reserve memory of their own")
    def test_huge_line_of_letters_in_flat_memory(self):
        process = subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        chunk = b"x" * 1_000_000
        for _ in range(100):
            process.stdin.write(chunk)
        process.stdin.flush()
        # The pipe holds little, so by now the program has read nearly all of it.
        peak_kib = peak_memory_kib(process.pid)
        out, _ = process.communicate(timeout=60)
        self.assertEqual(out, BANNER + PROMPT + RETRY + END)
        self.assertEqual(process.returncode, 0)
        self.assertLess(peak_kib, 16 * 1024)

    def test_long_run_of_digits(self):
        self.assertSession(b"7" * 1_000_000 + b"\n5\n", RETRY, 5)

    def test_bytes_that_are_no_digits(self):
        lines = [b"\x00\x00\x00", b"\xff\xfe\x80", b"\xd9\xa3\xd9\xa4",  # Arabic-Indic 34
                 b"\xef\xbc\x95", b"\xe2\x80\x8b5", b"\x1b[A"]       # fullwidth 5, zero width space
        self.assertSession(b"\n".join(lines) + b"\n9\n", *[RETRY] * len(lines), 9)

    def test_carriage_returns_alone_do_not_end_a_line(self):
        self.assertSession(b"4\rabc\r5\r6\n7\r", 4, RETRY, 7)


class Interrupted(unittest.TestCase):
    def test_signals_end_it_with_all_output_shown(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                process = subprocess.Popen(
                    [PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                    preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
                process.stdin.write(b"5\n")
                process.stdin.flush()
                expected = BANNER + PROMPT + passes(5)
                shown = b""
                while len(shown) < len(expected):
                    chunk = os.read(process.stdout.fileno(), 65536)
                    if not chunk:
                        break
                    shown += chunk
                process.send_signal(sig)
                self.assertEqual(process.wait(timeout=20), -sig)
                self.assertEqual(shown + process.stdout.read(), expected)
                process.stdin.close()
                process.stdout.close()


if __name__ == "__main__":
    unittest.main()
