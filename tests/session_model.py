"""What bst-get-size writes for a given input, modelled independently.

The tree is kept as nested lists and drawn recursively, and the input is
scanned the way formatted int extraction reads it, so the program's
iterative walks and its stream handling are both checked against a second,
plain reading of the same rules.
"""

import re

BANNER_LINES = [b"Binary Tree - GET SIZE (Solution)\n",
                b"Enter any positive number to insert it (then hit return) \n",
                b"Node the size of each iteration printed after the tree\n"]
BANNER = b"".join(BANNER_LINES)
PROMPT = b"\nEnter an integer value: "
RETRY = b"That's not an integer - please try again: "
HEADER = b"\nPrinting Tree (Geeks) ****************\n"
END = b"\n"

INT_MIN, INT_MAX = -2**31, 2**31 - 1
WHITE_SPACE = b" \t\n\v\f\r"
NUMBER = re.compile(rb"[+-]?[0-9]+")


class Output:
    """What the program has written, cut into its writes: the program hands
    its output to the system at each flush, and only there."""

    def __init__(self):
        self.writes = []
        self.pending = b""

    def write(self, text, flush=False):
        self.pending += text
        if flush:
            self.flush()

    def flush(self):
        if self.pending:
            self.writes.append(self.pending)
            self.pending = b""

    def text(self):
        return b"".join(self.writes) + self.pending


class Tree:
    """A node is [value, left, right]; the empty tree is None."""

    def __init__(self):
        self.root = None
        self.size = 0
        self.path = []  # the last insertion's walk: (value passed, "left" or "right")

    def insert(self, value):
        self.size += 1
        self.path = []
        if self.root is None:
            self.root = [value, None, None]
            return
        node = self.root
        while True:
            side = 1 if value <= node[0] else 2
            self.path.append((node[0], "left" if side == 1 else "right"))
            if node[side] is None:
                node[side] = [value, None, None]
                return
            node = node[side]

    def write_listing(self, out):
        def walk(node):
            if node is not None:
                walk(node[1])
                out.write(b"%d, " % node[0])
                walk(node[2])
        walk(self.root)

    def write_diagram(self, out, count=10):
        markers = {(False, False): b":", (False, True): b".",
                   (True, False): b"`", (True, True): b"<"}

        def draw(node, space, prefix):
            if space == 0:
                out.write(HEADER, flush=True)
            if node[2] is not None:
                draw(node[2], space + count, b"/")
            out.write(b"\n", flush=True)
            out.write(prefix.rjust(space) + b"%d" % node[0]
                      + markers[(node[1] is not None, node[2] is not None)] + b"\n")
            if node[1] is not None:
                draw(node[1], space + count, b"\\")
        draw(self.root, 0, b"<")

    def write_report(self, out):
        self.write_listing(out)
        self.write_diagram(out)
        out.write(b"Tree size = %d\n" % self.size, flush=True)

    def report(self):
        out = Output()
        self.write_report(out)
        return out.text()


def passes(*steps):
    """What follows the first prompt for a list of steps: an int is accepted
    and draws its report and the next prompt; RETRY is a rejected line."""
    tree = Tree()
    out = b""
    for step in steps:
        if step == RETRY:
            out += RETRY
        else:
            tree.insert(step)
            out += tree.report() + PROMPT
    return out


def session_writes(data):
    """The program's writes to standard output for `data` on standard
    input, up to the end of input."""
    out = Output()
    out.write(BANNER_LINES[0])  # its line end comes without a flush
    out.write(BANNER_LINES[1], flush=True)
    out.write(BANNER_LINES[2], flush=True)
    tree = Tree()
    pos = 0
    out.write(PROMPT)
    while True:
        out.flush()  # before every read
        while pos < len(data) and data[pos] in WHITE_SPACE:
            pos += 1
        if pos == len(data):
            out.write(END, flush=True)
            return out.writes
        match = NUMBER.match(data, pos)
        if match and INT_MIN <= int(match.group()) <= INT_MAX:
            tree.insert(int(match.group()))
            tree.write_report(out)
            out.write(PROMPT)
            pos = match.end()
        else:
            line_end = data.find(b"\n", pos)
            pos = len(data) if line_end < 0 else line_end + 1
            out.write(RETRY)


def session(data):
    """The whole standard output for `data` on standard input."""
    return b"".join(session_writes(data))
