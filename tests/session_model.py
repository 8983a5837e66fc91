"""What bst-get-size writes for a given input, modelled independently.

The tree is kept as nested lists and drawn recursively, and the input is
scanned the way formatted int extraction reads it, so the program's
iterative walks and its stream handling are both checked against a second,
plain reading of the same rules.
"""

import re

BANNER = (b"Binary Tree - GET SIZE (Solution)\n"
          b"Enter any positive number to insert it (then hit return) \n"
          b"Node the size of each iteration printed after the tree\n")
PROMPT = b"\nEnter an integer value: "
RETRY = b"That's not an integer - please try again: "
HEADER = b"\nPrinting Tree (Geeks) ****************\n"
END = b"\n"

INT_MIN, INT_MAX = -2**31, 2**31 - 1
WHITE_SPACE = b" \t\n\v\f\r"
NUMBER = re.compile(rb"[+-]?[0-9]+")


class Tree:
    """A node is [value, left, right]; the empty tree is None."""

    def __init__(self):
        self.root = None
        self.size = 0

    def insert(self, value):
        self.size += 1
        if self.root is None:
            self.root = [value, None, None]
            return
        node = self.root
        while True:
            side = 1 if value <= node[0] else 2
            if node[side] is None:
                node[side] = [value, None, None]
                return
            node = node[side]

    def listing(self):
        def walk(node):
            if node is None:
                return b""
            return walk(node[1]) + b"%d, " % node[0] + walk(node[2])
        return walk(self.root)

    def diagram(self, count=10):
        markers = {(False, False): b":", (False, True): b".",
                   (True, False): b"`", (True, True): b"<"}

        def draw(node, space, prefix):
            out = HEADER if space == 0 else b""
            if node[2] is not None:
                out += draw(node[2], space + count, b"/")
            out += b"\n" + prefix.rjust(space) + b"%d" % node[0]
            out += markers[(node[1] is not None, node[2] is not None)] + b"\n"
            if node[1] is not None:
                out += draw(node[1], space + count, b"\\")
            return out
        return draw(self.root, 0, b"<")

    def report(self):
        return self.listing() + self.diagram() + b"Tree size = %d\n" % self.size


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


def session(data):
    """The whole standard output for `data` on standard input, up to the
    end of input."""
    out = [BANNER]
    tree = Tree()
    pos = 0
    out.append(PROMPT)
    while True:
        while pos < len(data) and data[pos] in WHITE_SPACE:
            pos += 1
        if pos == len(data):
            out.append(END)
            return b"".join(out)
        match = NUMBER.match(data, pos)
        if match and INT_MIN <= int(match.group()) <= INT_MAX:
            tree.insert(int(match.group()))
            out += [tree.report(), PROMPT]
            pos = match.end()
        else:
            line_end = data.find(b"\n", pos)
            pos = len(data) if line_end < 0 else line_end + 1
            out.append(RETRY)
