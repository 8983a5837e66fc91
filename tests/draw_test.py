"""bst-draw as a whole: the same input as bst-get-size gives the same tree,
the page and the SVG file parse and hold that tree, and failures end as
they should. The page in a browser is draw_browser_test.py's."""

import os
import re
import resource
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser

from session_model import PROMPT, RETRY

DRAW = os.environ["BST_DRAW"]
GET_SIZE = os.environ["BST_GET_SIZE"]
SANITIZED = os.environ.get("BST_SANITIZE") == "ON"
SVG = "{http://www.w3.org/2000/svg}"
# The picture in the README, and the session it was made from:
# printf '50\n30\n70\n20\n40\n60\n80\n35\n45\n40\n' | build/bst-draw --svg > doc/tree.svg
README_PICTURE = os.path.join(os.path.dirname(__file__), "..", "doc", "tree.svg")
README_SESSION = b"50\n30\n70\n20\n40\n60\n80\n35\n45\n40\n"


def draw(arguments=(), data=b"", **options):
    return subprocess.run([DRAW, *arguments], input=data, capture_output=True, timeout=60,
                          check=False, **options)


def shell(redirections, arguments=""):
    """Runs bst-draw with shell redirections such as '>&-'."""
    return subprocess.run(["sh", "-c", f'exec "$0" {arguments} {redirections}', DRAW],
                          capture_output=True, timeout=20, check=False)


def final_report(data):
    """bst-get-size's last listing and size line for `data`, as the page
    shows them, and the number of lines it passed over."""
    output = subprocess.run([GET_SIZE], input=data, capture_output=True, timeout=60,
                            check=True).stdout
    reports = [part for part in output.split(PROMPT) if b"Tree size = " in part]
    if not reports:
        return None, output.count(RETRY)
    last = reports[-1].replace(RETRY, b"")
    listing = last.split(b"\nPrinting Tree (Geeks)")[0]
    size = re.search(rb"Tree size = \d+", last).group()
    return listing + b"\n" + size, output.count(RETRY)


class Page(HTMLParser):
    """The parts of a page that the tests read. Fails on an element closed
    out of turn or left open, which the browser would mend unseen."""

    VOID = {"meta", "input", "br", "img", "link", "hr"}
    SVG_EMPTY = {"line", "rect"}

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.problems = []
        self.doctype = None
        self.elements = []  # (tag, attributes) in document order
        self.texts = {}  # element id -> its text
        self.title = ""
        self.feed(text)
        self.close()
        if self.open:
            self.problems.append(f"left open: {self.open}")

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, dict(attrs)))
        if tag not in self.VOID:
            self.open.append((tag, dict(attrs).get("id")))

    def handle_startendtag(self, tag, attrs):
        self.elements.append((tag, dict(attrs)))
        if tag not in self.VOID | self.SVG_EMPTY:
            self.problems.append(f"<{tag}/> is not a void element")

    def handle_endtag(self, tag):
        if not self.open or self.open[-1][0] != tag:
            self.problems.append(f"</{tag}> closes {self.open[-1:]}")
        else:
            self.open.pop()

    def handle_data(self, data):
        for tag, element_id in self.open:
            if element_id:
                self.texts[element_id] = self.texts.get(element_id, "") + data
        if self.open and self.open[-1][0] == "title" and len(self.open) == 3:
            self.title += data


def page_of(test, result):
    test.assertEqual(result.returncode, 0, result.stderr)
    page = Page(result.stdout.decode())
    test.assertEqual(page.problems, [])
    test.assertEqual(page.doctype, "DOCTYPE html")
    return page


def svg_of(text):
    """The <svg> element of a page or an SVG file, parsed as XML."""
    start = text.index(b"<svg")
    end = text.index(b"</svg>") + len(b"</svg>")
    return ElementTree.fromstring(text[start:end])


def drawn_nodes(svg):
    """(value, middle x, top y, rect, edge) of each node, in document order."""
    nodes = []
    for group in svg.iter(SVG + "g"):
        rect = group.find(SVG + "rect")
        nodes.append((int(group.find(SVG + "text").text),
                      int(rect.get("x")) + int(rect.get("width")) / 2, int(rect.get("y")),
                      rect, group.find(SVG + "line")))
    return nodes


class SameInputAsBstGetSize(unittest.TestCase):
    """Each input, fed to both programs, gives the same final report, and
    bst-draw names the lines that bst-get-size asks again for."""

    CASES = {
        b"": [],
        b"50\n30 70\n": [],
        b"+5\n-0\n-7\n007\n": [],
        b"-2147483648\n2147483647\n2147483648\n-2147483649\n99999999999\n":
            [(3, "2147483648"), (4, "-2147483649"), (5, "99999999999")],
        b"3.7\n12abc\n0x10\n- 5\n+-5\n+\n":
            [(1, ".7"), (2, "abc"), (3, "x10"), (4, "- 5"), (5, "+-5"), (6, "+")],
        b"5\r\n6\r\nabc\r\n\r\n7": [(3, "abc")],
        b"\n\n   \t\nword\n\n8 9 x 10\n": [(4, "word"), (6, "x 10")],
        b"1 2 3\n4\x005\n\xc3\xa9\n": [(2, "\x005"), (3, "\xc3\xa9")],
        b"abc": [(1, "abc")],
        b"12": [],
        b"7 7 7 " + b"y" * 100 + b"\n8\n": [(1, "y" * 61 + "...")],
    }

    def test_final_report_and_lines_passed_over(self):
        for data, passed_over in self.CASES.items():
            with self.subTest(data=data), tempfile.NamedTemporaryFile() as file:
                file.write(data)
                file.flush()
                report, asked_again = final_report(data)
                result = draw([file.name])
                page = page_of(self, result)
                if report is None:
                    self.assertNotIn("report", page.texts)
                else:
                    self.assertEqual(page.texts["report"].encode(), report)
                    drawn = sorted(node[0] for node in drawn_nodes(svg_of(result.stdout)))
                    self.assertEqual(b"".join(b"%d, " % value for value in drawn),
                                     report.split(b"\n")[0])
                messages = result.stderr.decode("latin-1").splitlines()
                self.assertEqual(messages, [f"bst-draw: {file.name}:{line}: passed over: {text}"
                                            for line, text in passed_over])
                self.assertEqual(len(messages), asked_again)

    def test_standard_input_is_named_so(self):
        for arguments in ([], ["-"]):
            with self.subTest(arguments=arguments):
                result = draw(arguments, b"1\nx\n")
                self.assertEqual(result.stderr, b"bst-draw: (standard input):2: passed over: x\n")
                self.assertIn("(standard input)", page_of(self, result).title)


class PageHoldsTheTree(unittest.TestCase):
    """The drawing, the steps and the markup of the page."""

    def test_nodes_stand_at_their_place_and_depth(self):
        values = [50, 30, 70, 60, 20, 20, -2147483648, 2147483647, 65]
        result = draw([], b" ".join(b"%d" % v for v in values))
        page_of(self, result)
        nodes = drawn_nodes(svg_of(result.stdout))
        # In the order of the listing, from left to right, one column each.
        self.assertEqual([node[0] for node in nodes], sorted(values))
        columns = [b[1] - a[1] for a, b in zip(nodes, nodes[1:])]
        self.assertEqual(len(set(columns)), 1)
        self.assertGreater(columns[0], max(int(node[3].get("width")) for node in nodes))
        # Each edge runs from its parent's bottom down to the node, one row.
        rows = {node[2] for node in nodes}
        pitch = sorted(rows)[1] - sorted(rows)[0]
        at = {(node[1], node[2]): node for node in nodes}
        edges = 0
        for value, middle, top, rect, edge in nodes:
            if edge is None:
                self.assertEqual(top, min(rows))
                continue
            edges += 1
            parent = at[(float(edge.get("x1")), top - pitch)]
            self.assertEqual(float(edge.get("y1")), top - pitch + int(parent[3].get("height")))
            self.assertEqual((float(edge.get("x2")), int(edge.get("y2"))), (middle, top))
            self.assertEqual(value <= parent[0], middle < parent[1])
        self.assertEqual(edges, len(values) - 1)

    def test_steps_and_the_last_insertion_lit(self):
        values = [50, 30, 70, 60, 20, 65]
        result = draw([], b" ".join(b"%d" % v for v in values))
        page = page_of(self, result)
        groups = [attributes for tag, attributes in page.elements
                  if tag == "g" and "id" in attributes]
        by_step = {int(group["id"][1:]): group for group in groups}
        self.assertEqual(sorted(by_step), list(range(1, len(values) + 1)))
        # data-up names the parent's step: 65 hangs off 60, off 70, off 50.
        self.assertEqual([by_step[step].get("data-up") for step in range(1, 7)],
                         [None, "1", "1", "3", "2", "4"])
        lit = {step: group.get("class") for step, group in by_step.items() if "class" in group}
        self.assertEqual(lit, {6: "new", 4: "path", 3: "path", 1: "path"})
        slider = next(a for tag, a in page.elements if a.get("id") == "step")
        self.assertEqual((slider["min"], slider["max"], slider["value"]), ("1", "6", "6"))
        self.assertEqual(page.texts["status"], "Step 6 of 6: 65 inserted.")

    def test_page_is_self_contained(self):
        page = page_of(self, draw([], b"3 1 2"))
        html = next(a for tag, a in page.elements if tag == "html")
        self.assertEqual(html.get("lang"), "en")
        self.assertIn(("meta", {"charset": "utf-8"}), page.elements)
        for tag, attributes in page.elements:
            self.assertNotIn(tag, {"link", "img", "iframe", "object", "embed"})
            self.assertNotIn("src", attributes)
            self.assertNotIn("href", attributes)
        self.assertEqual([a for tag, a in page.elements if tag == "svg"][0].get("xmlns"),
                         "http://www.w3.org/2000/svg")

    def test_file_name_is_escaped(self):
        with tempfile.TemporaryDirectory() as folder:
            name = os.path.join(folder, "<b>&amp;\"'.txt")
            with open(name, "wb") as file:
                file.write(b"1\n")
            result = draw([name])
            page = page_of(self, result)
            self.assertNotIn(b"<b>", result.stdout)
            self.assertEqual(page.title, "Binary search tree: " + name)
            self.assertFalse([tag for tag, attributes in page.elements if tag == "b"])

    def test_empty_input_says_the_tree_is_empty(self):
        result = draw([], b"\n  x\n")
        page = page_of(self, result)
        self.assertEqual(page.texts["status"], "The tree is empty: the input holds no integer.")
        self.assertNotIn(b"<svg", result.stdout)
        svg = svg_of(draw(["--svg"], b"").stdout)
        self.assertEqual(svg.find(SVG + "text").text, "Empty tree")

    def test_long_chains_draw_in_time(self):
        for values in (range(20_000), range(20_000, 0, -1), [7] * 20_000):
            with self.subTest(first=values[0], last=values[-1]):
                result = draw([], b"\n".join(b"%d" % v for v in values))
                page_of(self, result)
                nodes = drawn_nodes(svg_of(result.stdout))
                self.assertEqual(len(nodes), 20_000)
                self.assertEqual(len({node[2] for node in nodes}), 20_000)


class SvgFile(unittest.TestCase):
    def test_final_tree_alone_as_xml(self):
        values = [50, 30, 70, 30, -2147483648]
        text = draw(["--svg"], b" ".join(b"%d" % v for v in values)).stdout
        self.assertTrue(text.startswith(b"<?xml version='1.0' encoding='UTF-8'?>\n<svg "))
        svg = ElementTree.fromstring(text)
        self.assertEqual(svg.tag, SVG + "svg")
        self.assertEqual([node[0] for node in drawn_nodes(svg)], sorted(values))
        # The final tree alone: no steps and nothing lit.
        self.assertFalse([g.attrib for g in svg.iter(SVG + "g") if g.attrib])
        self.assertNotIn(b"<script", text)

    @unittest.skipUnless(shutil.which("rsvg-convert"), "rsvg-convert is not installed")
    def test_rsvg_convert_renders_it(self):
        svg = draw(["--svg"], README_SESSION).stdout
        png = subprocess.run(["rsvg-convert", "--format=png"], input=svg, capture_output=True,
                             timeout=20, check=True)
        self.assertEqual(png.stderr, b"")
        self.assertTrue(png.stdout.startswith(b"\x89PNG\r\n\x1a\n"))

    def test_readme_picture_is_what_bst_draw_makes(self):
        with open(README_PICTURE, "rb") as picture:
            self.assertEqual(picture.read(), draw(["--svg"], README_SESSION).stdout,
                             "make doc/tree.svg again with the command in draw_test.py")


class CommandLine(unittest.TestCase):
    def test_help_and_version(self):
        result = draw(["--help"])
        self.assertTrue(result.stdout.startswith(b"usage: bst-draw [--svg] [FILE]\n"))
        self.assertEqual((result.stderr, result.returncode), (b"", 0))
        result = draw(["--version"])
        self.assertRegex(result.stdout, rb"^bst-draw \d+\.\d+\.\d+\n$")
        self.assertEqual((result.stderr, result.returncode), (b"", 0))

    def test_wrong_command_lines_print_the_usage(self):
        for arguments, first in ((["-x"], b"unknown option: -x"),
                                 (["--svgs", "f"], b"unknown option: --svgs"),
                                 (["a", "b"], b"more than one FILE: b")):
            with self.subTest(arguments=arguments):
                result = draw(arguments)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, b"bst-draw: " + first + b"\n"
                                 + draw(["--help"]).stdout)
                self.assertEqual(result.returncode, 2)

    def test_double_dash_ends_the_options(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "--svg"), "wb") as file:
                file.write(b"4\n")
            result = draw(["--", "--svg"], cwd=folder)
            self.assertIn(b"<!DOCTYPE html>", result.stdout)
            self.assertEqual(result.returncode, 0)


class Failures(unittest.TestCase):
    """One line on standard error and status 1; where the input could not
    be read, nothing on standard output."""

    def assertFails(self, result, message):
        self.assertEqual(result.stderr.decode(), "bst-draw: " + message + "\n")
        self.assertEqual(result.returncode, 1)

    def test_input_that_cannot_be_read(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [
                (["missing"], "missing: No such file or directory"),
                ([folder], f"{folder}: read error: Is a directory"),
                ([f"{folder}/missing/x"], f"{folder}/missing/x: No such file or directory"),
            ]
            for arguments, message in cases:
                with self.subTest(arguments=arguments):
                    result = draw(arguments, cwd=folder)
                    self.assertEqual(result.stdout, b"")
                    self.assertFails(result, message)
            result = shell(f"< {folder}")
            self.assertEqual(result.stdout, b"")
            self.assertFails(result, "(standard input): read error: Is a directory")

    def test_output_that_cannot_be_written(self):
        for redirections, reason in ((">/dev/full", "No space left on device"),
                                     (">&-", "Bad file descriptor")):
            for arguments in ("", "--svg", "--help", "--version"):
                with self.subTest(redirections=redirections, arguments=arguments):
                    self.assertFails(shell(redirections + " </dev/null", arguments),
                                     "write error: " + reason)

    @unittest.skipIf(SANITIZED, "sanitizers reserve memory of their own")
    def test_memory_exhausted(self):
        limit = 64 << 20

        def run(data):
            return draw([], data, preexec_fn=lambda: resource.setrlimit(
                resource.RLIMIT_AS, (limit, limit)))

        self.assertEqual(run(b"1 2 3").returncode, 0)
        result = run(b"1234567\n" * 2_000_000)
        self.assertEqual(result.stdout, b"")
        self.assertFails(result, "memory exhausted")


if __name__ == "__main__":
    unittest.main()
