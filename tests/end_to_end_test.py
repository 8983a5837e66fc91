"""The built program through pipes: all of standard output, standard error
and the exit status, for whole sessions."""

import os
import random
import socket
import subprocess
import tempfile
import unittest

import session_model as model
from exact import assert_same
from session_model import BANNER, END, PROMPT, RETRY, passes

PROGRAM = os.environ["BST_GET_SIZE"]


def run(data, arguments=(), timeout=20):
    return subprocess.run([PROGRAM, *arguments], input=data, capture_output=True,
                          timeout=timeout, check=False)


def run_keeping_writes(data):
    """Runs the program with standard output on a SOCK_SEQPACKET socket,
    which keeps each write(2) apart; returns the writes and the status."""
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    with ours, tempfile.TemporaryFile() as stdin:
        stdin.write(data)
        stdin.seek(0)
        with theirs:
            process = subprocess.Popen([PROGRAM], stdin=stdin, stdout=theirs)
        # One buffer for all: a new one for each of many writes costs seconds.
        buffer = bytearray(1 << 20)
        writes = []
        while size := ours.recv_into(buffer):
            writes.append(bytes(buffer[:size]))
        return writes, process.wait(timeout=20)


def generated_session(rng):
    """Random input: numbers, rejected words and white space of all kinds."""
    words = [b"0", b"1", b"-1", b"+42", b"17", b"17", b"-300", b"2147483647",
             b"-2147483648", b"2147483648", b"99999999999", b"abc", b"-", b"+",
             b"3.5", b"1e3", b"x7", b"\xc3\xa9", b"\x00", b"\xd9\xa3"]
    gaps = [b" ", b"\n", b"\t", b"\r\n", b"\n\n", b"  \n", b"\r"]
    data = b"".join(rng.choice(words) + rng.choice(gaps) for _ in range(rng.randrange(0, 30)))
    return data.rstrip() if rng.random() < 0.3 else data


class Session(unittest.TestCase):
    def assertSession(self, data, expected, arguments=()):
        result = run(data, arguments)
        assert_same(self, result.stdout, expected)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)

    def test_empty_input_shows_the_first_screen_and_ends_its_line(self):
        self.assertSession(b"", BANNER + PROMPT + END)

    def test_three_numbers_byte_for_byte(self):
        self.assertSession(b"50\n30\n70\n", (
            b"Binary Tree - GET SIZE (Solution)\n"
            b"Enter any positive number to insert it (then hit return) \n"
            b"Node the size of each iteration printed after the tree\n"
            b"\nEnter an integer value: 50, \n"
            b"Printing Tree (Geeks) ****************\n"
            b"\n<50:\n"
            b"Tree size = 1\n"
            b"\nEnter an integer value: 30, 50, \n"
            b"Printing Tree (Geeks) ****************\n"
            b"\n<50`\n"
            b"\n         \\30:\n"
            b"Tree size = 2\n"
            b"\nEnter an integer value: 30, 50, 70, \n"
            b"Printing Tree (Geeks) ****************\n"
            b"\n         /70:\n"
            b"\n<50<\n"
            b"\n         \\30:\n"
            b"Tree size = 3\n"
            b"\nEnter an integer value: \n"))

    def test_accepted_and_rejected_input(self):
        cases = {
            b"+5\n": passes(5),
            b"0\n-7\n": passes(0, -7),
            b"007\n-0\n": passes(7, 0),
            b"-2147483648\n2147483647\n": passes(-2**31, 2**31 - 1),
            b"abc\n5\n": passes(RETRY, 5),
            b"4000000000\n2147483648\n-2147483649\n1\n": passes(RETRY, RETRY, RETRY, 1),
            # Ten times the range: in 32 bits, 0 and -10.
            b"-21474836480\n21474836470\n7\n": passes(RETRY, RETRY, 7),
            b"- 5\n+-5\n": passes(RETRY, RETRY),
            b"0x10\n": passes(0, RETRY),
            b"3.7\n": passes(3, RETRY),
            b"1 2 3\n": passes(1, 2, 3),
            b"4 x 5\n6\n": passes(4, RETRY, 6),
            b"\n\n   \t\n8\n": passes(8),
            b"5\r\n6\r\nabc\r\n": passes(5, 6, RETRY),
            b"1\r2\r": passes(1, 2),
        }
        for data, steps in cases.items():
            with self.subTest(data=data):
                self.assertSession(data, BANNER + PROMPT + steps + END)

    def test_end_of_input_in_the_middle_of_a_line(self):
        cases = {
            b"12": passes(12),
            b"-": passes(RETRY),
            b"abc": passes(RETRY),
            b"5 abc": passes(5, RETRY),
            b"7\n   ": passes(7),
        }
        for data, steps in cases.items():
            with self.subTest(data=data):
                self.assertSession(data, BANNER + PROMPT + steps + END)

    def test_deep_chains_byte_for_byte(self):
        # Thirty levels indent the deepest node 290 columns: wider than the
        # padding that the printers build up in place.
        for values in (range(1, 31), range(30, 0, -1)):
            data = b"".join(b"%d\n" % value for value in values)
            with self.subTest(first=values[0]):
                self.assertSession(data, model.session(data))

    def test_arguments_are_ignored(self):
        data = b"50\n30 70\nabc\n-5"
        for arguments in (["--help"], ["--version"], ["-h"], ["foo"], ["foo", "bar"]):
            with self.subTest(arguments=arguments):
                self.assertSession(data, model.session(data), arguments)

    def test_size_line_counts_every_accepted_number(self):
        values = list(range(40, 0, -3)) + [10] * 5
        lines = run(b" ".join(b"%d" % v for v in values)).stdout.split(b"\n")
        sizes = [line for line in lines if b"Tree size = " in line]
        self.assertEqual(sizes, [b"Tree size = %d" % n for n in range(1, len(values) + 1)])

    def test_generated_sessions_match_the_model(self):
        rng = random.Random(20261220)
        for _ in range(150):
            data = generated_session(rng)
            with self.subTest(data=data):
                self.assertSession(data, model.session(data))


class Writes(unittest.TestCase):
    """Output reaches the system at the flush points and only there: one
    write(2) for each flush that has output pending."""

    def assertWrites(self, data):
        writes, status = run_keeping_writes(data)
        assert_same(self, writes, model.session_writes(data), "the list of writes")
        self.assertEqual(status, 0)

    def test_generated_sessions(self):
        rng = random.Random(1220)
        for _ in range(40):
            data = generated_session(rng)
            with self.subTest(data=data):
                self.assertWrites(data)

    def test_long_listing_is_one_write(self):
        rng = random.Random(7)
        values = rng.sample(range(-2_000_000_000, -1_000_000_000), 700)
        data = b"".join(b"%d\n" % value for value in values)
        writes, _ = run_keeping_writes(data)
        listing = b"".join(b"%d, " % value for value in sorted(values))
        self.assertGreater(len(listing), 8192)
        self.assertIn(listing + model.HEADER, writes)
        assert_same(self, writes, model.session_writes(data), "the list of writes")


if __name__ == "__main__":
    unittest.main()
