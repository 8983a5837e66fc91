"""bst-draw as a whole: the same input as bst-get-size gives the same tree,
the page and the SVG file parse and hold that tree, and failures end as
they should. The page in a browser is draw_browser_test.py's."""

import json
import html
import os
import pty
import re
import resource
import select
import shutil
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser

from session_model import HEADER, PROMPT, RETRY, Tree

DRAW = os.environ["BST_DRAW"]
GET_SIZE = os.environ["BST_GET_SIZE"]
SANITIZED = os.environ.get("BST_SANITIZE") == "ON"
SVG = "{http://www.w3.org/2000/svg}"
# The picture in the README, and the session it was made from:
# printf '50\n30\n70\n20\n40\n60\n80\n35\n45\n40\n' | build/bst-draw --svg > doc/tree.svg
README_PICTURE = os.path.join(os.path.dirname(__file__), "..", "doc", "tree.svg")
README_SESSION = b"50\n30\n70\n20\n40\n60\n80\n35\n45\n40\n"


def draw(arguments=(), data=b"", **options):
    options = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, "timeout": 60} | options
    return subprocess.run([DRAW, *arguments], input=data, check=False, **options)


def shell(redirections, arguments=""):
    """Runs bst-draw with shell redirections such as '>&-'."""
    return subprocess.run(["sh", "-c", f'exec "$0" {arguments} {redirections}', DRAW],
                          capture_output=True, timeout=20, check=False)


def get_size(data):
    return subprocess.run([GET_SIZE], input=data, capture_output=True, timeout=60,
                          check=True).stdout


def diagram(output, step):
    """(value, depth) of each node after `step` insertions, in the order of
    the listing, read from bst-get-size's sideways diagram: the top line is
    the greatest value, and each level is indented ten columns more."""
    report = output.split(PROMPT)[step].split(b"Tree size = ")[0]
    lines = [line for line in report.split(HEADER)[1].split(b"\n") if line]
    return [(int(line.strip()[1:-1]), (len(line) - len(line.lstrip())) // 10 + (line[0] != 60))
            for line in reversed(lines)]


def session_of(result):
    """The session JSON that the page carries."""
    match = re.search(rb'<script type="application/json" id="session">(.*?)</script>',
                      result.stdout, re.S)
    return json.loads(match.group(1))


def tree_of(session):
    """What a session draws, whatever it was read from."""
    return {key: session[key] for key in ("values", "parents", "askedAgain")}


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
        self.elements = []  # (tag, attributes, the tags it stands in) in document order
        self.title = ""
        self.feed(text)
        self.close()
        if self.open:
            self.problems.append(f"left open: {self.open}")

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, dict(attrs), tuple(self.open)))
        if tag not in self.VOID:
            self.open.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.elements.append((tag, dict(attrs), tuple(self.open)))
        if tag not in self.VOID | self.SVG_EMPTY:
            self.problems.append(f"<{tag}/> is not a void element")

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.problems.append(f"</{tag}> closes {self.open[-1:]}")
        else:
            self.open.pop()

    def handle_data(self, data):
        if self.open == ["html", "head", "title"]:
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
    """(value, middle x, top y, rect, edge, class) of each node, in document order."""
    nodes = []
    for group in svg.iter(SVG + "g"):
        rect = group.find(SVG + "rect")
        nodes.append((int(group.find(SVG + "text").text),
                      int(rect.get("x")) + int(rect.get("width")) / 2, int(rect.get("y")),
                      rect, group.find(SVG + "line"), group.get("class")))
    return nodes


def lines_of(values):
    return b"".join(b"%d\n" % value for value in values)


class SameInputAsBstGetSize(unittest.TestCase):
    """Each input, fed to both programs, gives the same values, and bst-draw
    names the lines that bst-get-size asks again for."""

    CASES = {
        b"": [],
        b"50\n30 70\n": [],
        b"+5\n-0\n-7\n007\n": [],
        b"-2147483648\n2147483647\n2147483648\n-2147483649\n99999999999\n":
            [(3, "2147483648"), (4, "-2147483649"), (5, "99999999999")],
        # Ten times the range, which 32 bits would wrap to 0 and -10.
        b"-21474836480\n21474836470\n": [(1, "-21474836480"), (2, "21474836470")],
        b"3.7\n12abc\n0x10\n- 5\n+-5\n+\n":
            [(1, ".7"), (2, "abc"), (3, "x10"), (4, "- 5"), (5, "+-5"), (6, "+")],
        b"5\r\n6\r\nabc\r\n\r\n7": [(3, "abc")],
        b"x  \t\r\n  y z \t \n": [(1, "x"), (2, "y z")],
        b"\n\n   \t\nword\n\n8 9 x 10\n": [(4, "word"), (6, "x 10")],
        b"1 2 3\n4\x005\n\xc3\xa9\n": [(2, "\x005"), (3, "\xc3\xa9")],
        b"abc": [(1, "abc")],
        b"12": [],
        b"7 7 7 " + b"y" * 100 + b"\n8\n": [(1, "y" * 61 + "...")],
    }

    def test_values_and_lines_passed_over(self):
        for data, passed_over in self.CASES.items():
            with self.subTest(data=data), tempfile.NamedTemporaryFile() as file:
                file.write(data)
                file.flush()
                output = get_size(data)
                result = draw([file.name])
                page_of(self, result)
                session = session_of(result)
                listing = b"".join(b"%d, " % value for value in sorted(session["values"]))
                self.assertEqual(len(session["values"]), output.count(b"Tree size = "))
                if session["values"]:
                    last = output.split(PROMPT)[-2].replace(RETRY, b"")
                    self.assertEqual(last.split(b"\n")[0], listing)
                messages = result.stderr.decode("latin-1").splitlines()
                self.assertEqual(messages, [f"bst-draw: {file.name}:{line}: passed over: {text}"
                                            for line, text in passed_over])
                self.assertEqual(len(messages), output.count(RETRY))
                self.assertEqual([entry[1:] for entry in session["askedAgain"]],
                                 [[line, text.encode("latin-1").decode()]
                                  for line, text in passed_over])

    def test_standard_input_is_named_so(self):
        for arguments in ([], ["-"]):
            with self.subTest(arguments=arguments):
                result = draw(arguments, b"1\nx\n")
                self.assertEqual(result.stderr, b"bst-draw: (standard input):2: passed over: x\n")
                self.assertIn("(standard input)", page_of(self, result).title)
                self.assertEqual(session_of(result)["source"], "(standard input)")


class PageCarriesTheSession(unittest.TestCase):
    """The session as JSON for the page's script, and the final tree drawn
    for readers without it."""

    def test_session_json(self):
        values = [50, 30, 70, 60, 20, 65]
        result = draw([], b"50 30\nx\n70 60 20\n\n65 y\n")
        page_of(self, result)
        session = session_of(result)
        self.assertEqual(session, {
            "source": "(standard input)", "openAt": 6, "values": values,
            # 65 hangs off 60, off 70, off 50.
            "parents": [-1, 0, 0, 2, 1, 3],
            "askedAgain": [[2, 2, "x"], [6, 5, "y"]],
        } | {key: session[key] for key in session.keys() - {
            "source", "openAt", "values", "parents", "askedAgain"}})

    def test_page_is_self_contained_and_filled(self):
        result = draw([], b"3 1 2")
        page = page_of(self, result)
        html = next(a for tag, a, _ in page.elements if tag == "html")
        self.assertEqual(html.get("lang"), "en")
        self.assertIn(("meta", {"charset": "utf-8"}, ("html", "head")), page.elements)
        for tag, attributes, _ in page.elements:
            self.assertNotIn(tag, {"link", "img", "iframe", "object", "embed"})
            self.assertNotIn("src", attributes)
            self.assertNotIn("href", attributes)
        for marker in (b"@TITLE@", b"@STYLE@", b"@SESSION@", b"@STATIC@", b"@SCRIPT@"):
            self.assertNotIn(marker, result.stdout)
        self.assertEqual(len(re.findall(rb"<script>(?!\s*</script>)", result.stdout)), 1)
        self.assertEqual(len(re.findall(rb"<style>(?!\s*</style>)", result.stdout)), 1)

    def test_without_javascript_the_final_tree_lit(self):
        result = draw([], b"50 30 70 40 35")
        page = page_of(self, result)
        svg = [a for tag, a, within in page.elements if tag == "svg" and "noscript" in within]
        self.assertEqual(len(svg), 1)
        self.assertEqual(svg[0].get("xmlns"), "http://www.w3.org/2000/svg")
        noscript = result.stdout[result.stdout.index(b"<noscript>"):]
        nodes = drawn_nodes(svg_of(noscript))
        self.assertEqual({node[0]: node[5] for node in nodes},
                         {30: "path", 35: "new", 40: "path", 50: "path", 70: None})

    def test_without_javascript_a_large_tree_keeps_what_fits(self):
        # 2,500 values make too many nodes for one picture, but their report
        # fits; a chain of 20,000 has a report of gigabytes, never made.
        spread = [value * 7919 % 10007 for value in range(2500)]
        for values, report_shown in ((spread, True), (list(range(20_000)), False)):
            with self.subTest(values=len(values)):
                result = draw([], b" ".join(b"%d" % value for value in values))
                page = result.stdout
                noscript = page[page.index(b"<noscript>"):page.index(b"</noscript>")]
                self.assertNotIn(b"<svg", noscript)
                self.assertIn(b"%d nodes are too many to draw" % len(values), noscript)
                shown = re.search(rb"<pre class='report'>(.*)</pre>", noscript, re.DOTALL)
                if report_shown:
                    tree = Tree()
                    for value in values:
                        tree.insert(value)
                    self.assertEqual(html.unescape(shown[1].decode()).encode(), tree.report())
                else:
                    self.assertIsNone(shown)
                    self.assertIn(b"too long to show here", noscript)

    def test_file_name_is_escaped(self):
        with tempfile.TemporaryDirectory() as folder:
            name = os.path.join(folder, "<b>&amp;\"'<script>.txt")
            with open(name, "wb") as file:
                file.write(b"1\n")
            result = draw([name])
            page = page_of(self, result)
            self.assertNotIn(b"<b>", result.stdout)
            self.assertNotIn(b"<script>.txt", result.stdout)
            self.assertEqual(page.title, "Binary search tree: " + name)
            self.assertEqual(session_of(result)["source"], name)
            self.assertFalse([tag for tag, _, _ in page.elements if tag == "b"])

    def test_long_chains_drawn_in_time(self):
        for values in (range(20_000), range(20_000, 0, -1), [7] * 20_000):
            with self.subTest(first=values[0], last=values[-1]):
                result = draw([], lines_of(values))
                page_of(self, result)
                self.assertEqual(len(session_of(result)["values"]), 20_000)
                nodes = drawn_nodes(svg_of(draw(["--svg"], lines_of(values)).stdout))
                self.assertEqual(len(nodes), 20_000)
                self.assertEqual(len({node[2] for node in nodes}), 20_000)


class OpenAt(unittest.TestCase):
    def test_where_the_page_opens(self):
        cases = [([], b"5 6 7", 3), (["--open-at", "last"], b"5 6 7", 3),
                 (["--open-at", "first"], b"5 6 7", 1), (["--open-at", "first"], b"", 0),
                 (["--open-at", "0"], b"5 6 7", 0), (["--open-at", "2"], b"5 6 7", 2),
                 (["--open-at", "3"], b"5 6 7", 3)]
        for arguments, data, step in cases:
            with self.subTest(arguments=arguments, data=data):
                self.assertEqual(session_of(draw(arguments, data))["openAt"], step)

    def test_a_step_past_the_session(self):
        for arguments, message in ((["--open-at", "4"], b"--open-at 4"),
                                   (["--svg", "--step", "4"], b"--step 4")):
            with self.subTest(arguments=arguments):
                result = draw(arguments, b"5 6 7")
                self.assertEqual((result.stdout, result.returncode), (b"", 2))
                self.assertEqual(result.stderr,
                                 b"bst-draw: " + message + b": the session has steps 0 to 3\n")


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

    def test_step_n_where_the_page_draws_it(self):
        """Each node in its own column, as wide as its value, in the order of
        bst-get-size's diagram after that step; the new node and its path lit."""
        data = lines_of([50, 30, 70, 5, -2147483648, 40, 35, 2147483647, 36, 30])
        output = get_size(data)
        parents = session_of(draw([], data))["parents"]
        for step in (1, 2, 7, 9, 10):
            with self.subTest(step=step):
                text = draw(["--svg", "--step", str(step)], data).stdout
                svg = ElementTree.fromstring(text)
                nodes = sorted(drawn_nodes(svg), key=lambda node: node[1])
                self.assertEqual([(node[0], (node[2] - 10) // 64) for node in nodes],
                                 diagram(output, step))
                left = 10
                for value, middle, top, rect, _, _ in nodes:
                    width = 10 * len(str(value)) + 16
                    self.assertEqual((int(rect.get("width")), middle), (width, left + (width + 10) / 2))
                    self.assertEqual((top - 10) % 64, 0)
                    left += width + 10
                self.assertEqual(svg.get("width"), str(left + 10))
                self.assertEqual(svg.get("height"),
                                 str(20 + 26 + max(node[2] - 10 for node in nodes)))
                # Steps in the order of the listing, the later of equal values first.
                values = [int(value) for value in data.split()][:step]
                in_order = sorted(range(step), key=lambda k: (values[k], -k))
                at = {k: nodes[place] for place, k in enumerate(in_order)}
                for k in range(step):
                    edge = at[k][4]
                    if parents[k] < 0:
                        self.assertIsNone(edge)
                        continue
                    up = at[parents[k]]
                    self.assertEqual([float(edge.get(name)) for name in ("x1", "y1", "x2", "y2")],
                                     [up[1], up[2] + 26, at[k][1], at[k][2]])
                path, up = set(), parents[step - 1]
                while up >= 0:
                    path.add(up)
                    up = parents[up]
                self.assertEqual({k: at[k][5] for k in range(step) if at[k][5]},
                                 {step - 1: "new"} | {k: "path" for k in path})
                self.assertEqual(at[step - 1][3].get("rx"), "13")
                self.assertIn(b"rect.paper{fill:#fff}", text)

    def test_dark_and_the_empty_step(self):
        dark = draw(["--svg", "--dark", "--step", "2"], b"5 6 7").stdout
        self.assertIn(b"rect.paper{fill:#0d1117}", dark)
        self.assertIn(b"<rect class='paper' width='100%' height='100%'/>", dark)
        self.assertEqual(len(drawn_nodes(ElementTree.fromstring(dark))), 2)
        empty = ElementTree.fromstring(draw(["--svg", "--step", "0"], b"5 6 7").stdout)
        self.assertEqual(empty.find(SVG + "text").text, "Empty tree")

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


def terminal_copy(data):
    """What a terminal shows of bst-get-size while `data` is typed into it,
    a line at a time, each once the program waits for it; then Ctrl-D."""
    lines = data.split(b"\n")
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(GET_SIZE, [GET_SIZE])
    screen = b""

    def read_until(questions):
        nonlocal screen
        deadline = time.monotonic() + 20
        while screen.count(PROMPT.strip()) + screen.count(RETRY.strip()) < questions:
            if time.monotonic() > deadline:
                raise TimeoutError(screen)
            if select.select([fd], [], [], 0.1)[0]:
                screen += os.read(fd, 65536)

    typed = b""
    try:
        for line in lines[:-1]:
            read_until(get_size(typed).count(PROMPT) + get_size(typed).count(RETRY))
            typed += line + b"\n"
            os.write(fd, line + b"\n")
        read_until(get_size(typed).count(PROMPT) + get_size(typed).count(RETRY))
        os.write(fd, b"\x04")
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # EIO: the program has closed the terminal
                break
            if not chunk:
                break
            screen += chunk
    finally:
        os.waitpid(pid, 0)
        os.close(fd)
    return screen


class BothStreams(unittest.TestCase):
    """A session's input, its saved output and a terminal's copy of it are
    drawn the same; output that cannot be told exactly is named so."""

    SESSIONS = [
        README_SESSION,
        b"5\nabc\n3 x 9\n\n  \n-21474836480\n7 7\n-2147483648\n",
        b"x\n1\nfoo\n",
    ]

    def assertOneLine(self, result, line):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.decode(), line + "\n")

    def test_each_drawn_as_the_input(self):
        for data in self.SESSIONS:
            with self.subTest(data=data), tempfile.TemporaryDirectory() as folder:
                named = {}
                for name, text in (("input", data), ("saved", get_size(data)),
                                   ("copy", terminal_copy(data))):
                    named[name] = os.path.join(folder, name)
                    with open(named[name], "wb") as file:
                        file.write(text)
                count = len(session_of(draw([named["input"]]))["values"])
                values = f"{count} value" + ("s" if count != 1 else "")
                saved, copy = draw([named["saved"]]), draw([named["copy"]])
                self.assertOneLine(saved, f"bst-draw: {named['saved']}: bst-get-size's output: "
                                          f"drawing the {values} its listings gained")
                self.assertOneLine(copy, f"bst-draw: {named['copy']}: a terminal's copy of a "
                                         f"bst-get-size session: drawing the {values} typed in it")
                expected = tree_of(session_of(draw([named["input"]])))
                self.assertEqual(tree_of(session_of(copy)), expected)
                expected["askedAgain"] = [[before, 0, ""] for before, _, _ in expected["askedAgain"]]
                self.assertEqual(tree_of(session_of(saved)), expected)
                for step in ("1", str(count)):
                    svgs = {draw(["--svg", "--step", step, named[name]]).stdout for name in named}
                    self.assertEqual(len(svgs), 1)

    def test_output_that_cannot_be_told_exactly(self):
        output = get_size(README_SESSION)
        copy = terminal_copy(README_SESSION)
        second = output.index(PROMPT, output.index(PROMPT) + 1)
        third = output.index(PROMPT, second + 1)
        cases = [
            (output[output.index(PROMPT):], 1,
             "its first line is not bst-get-size's banner (a cut start, or a line copied with it)"),
            (b"5\n" + output, 1,
             "its first line is not bst-get-size's banner (a cut start, or a line copied with it)"),
            # The line named is the last one left.
            (output[:-60], len(output[:-60].rstrip().split(b"\n")), "it ends here, cut short"),
            (output.replace(b"30, 50, 70, \n", b"30, 51, 70, \n", 1), 19,
             "its listing does not grow by one value"),
            (output[:second] + output[third:], 11, "its listing does not grow by one value"),
            (output.replace(b"<50`", b"<50:", 1), 14, "bst-get-size does not write this line there"),
            (copy.replace(b"value: 30\r\n", b"value: 31\r\n", 1), 13,
             "bst-get-size does not write this line there"),
            (output + b"5\n", output.count(b"\n") + 1, "it ends here, cut short"),
        ]
        for text, line, why in cases:
            with self.subTest(why=why, line=line), tempfile.NamedTemporaryFile() as file:
                file.write(text)
                file.flush()
                result = draw([file.name])
                self.assertEqual((result.stdout, result.returncode), (b"", 1))
                self.assertEqual(result.stderr.decode(), (
                    f"bst-draw: {file.name}:{line}: bst-get-size's output, but {why}, so the "
                    "session cannot be told exactly; keep its input instead: "
                    "tee session.txt | bst-get-size\n"))


class CommandLine(unittest.TestCase):
    def test_help_and_version(self):
        result = draw(["--help"])
        self.assertTrue(result.stdout.startswith(
            b"usage: bst-draw [-o FILE] [--open-at first|last|N] [--] [FILE]\n"))
        self.assertIn(b"\n  --               end the options", result.stdout)
        self.assertEqual((result.stderr, result.returncode), (b"", 0))
        result = draw(["--version"])
        self.assertRegex(result.stdout, rb"^bst-draw \d+\.\d+\.\d+\n$")
        self.assertEqual((result.stderr, result.returncode), (b"", 0))

    def test_wrong_command_lines_print_the_usage(self):
        for arguments, first in ((["-x"], b"unknown option: -x"),
                                 (["--svgs", "f"], b"unknown option: --svgs"),
                                 (["a", "b"], b"more than one FILE: b"),
                                 (["--open-at", "middle"],
                                  b"--open-at takes first, last or a step number: middle"),
                                 (["--open-at", "-1"],
                                  b"--open-at takes first, last or a step number: -1"),
                                 (["--svg", "--step", "2x"],
                                  b"--step takes a number of insertions: 2x"),
                                 (["--svg", "-o"], b"a value is missing after -o"),
                                 (["--dark"], b"--dark draws an SVG file: add --svg"),
                                 (["--step", "1"], b"--step draws an SVG file: add --svg"),
                                 (["--svg", "--open-at", "1"],
                                  b"--open-at is the page's: an SVG file has no steps")):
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
            for arguments in (["--", "--svg"], ["--svg", "--", "--svg"]):
                result = draw(arguments, cwd=folder)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.startswith(b"<?xml"), arguments[0] == "--svg")
                self.assertIn(b">4</text>", result.stdout)


class OutputFile(unittest.TestCase):
    """-o FILE: the picture whole or nothing, in a file created as any other."""

    def test_written_whole_with_an_ordinary_mode(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "tree.svg")
            with open(path, "wb") as file:
                file.write(b"old")
            os.chmod(path, 0o600)
            result = draw(["--svg", "-o", path], b"5 6", preexec_fn=lambda: os.umask(0o027))
            self.assertEqual((result.stdout, result.stderr, result.returncode), (b"", b"", 0))
            with open(path, "rb") as file:
                self.assertEqual(file.read(), draw(["--svg"], b"5 6").stdout)
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o640)
            self.assertEqual(os.listdir(folder), ["tree.svg"])

    def test_a_full_disk_leaves_no_file(self):
        with tempfile.TemporaryDirectory() as folder:
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                                     capture_output=True, check=False)
            if mounted.returncode != 0:
                self.skipTest("a small tmpfs cannot be mounted here: " + mounted.stderr.decode())
            try:
                path = os.path.join(folder, "tree.html")
                result = draw(["-o", path], lines_of(range(20_000)))
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(),
                                 f"bst-draw: {path}: write error: No space left on device\n")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(os.listdir(folder), [])
            finally:
                subprocess.run(["umount", folder], check=True)

    def test_a_folder_that_does_not_exist(self):
        result = draw(["-o", "/nonexistent/tree.html"], b"1")
        self.assertEqual((result.stderr, result.returncode),
                         (b"bst-draw: /nonexistent/tree.html: No such file or directory\n", 1))


class TerminalOutput(unittest.TestCase):
    def test_a_terminal_is_refused_and_told_how_to_redirect(self):
        main, side = pty.openpty()
        try:
            # A page written there would fill the terminal and wait for a reader.
            result = draw([], b"5 6", stdout=side, timeout=5)
            # Whatever it wrote is waiting to be read by now.
            self.assertEqual(select.select([main], [], [], 0.2)[0], [])
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, (
                b"bst-draw: standard output is a terminal, and the picture is not for it: "
                b"redirect it, as in bst-draw session.txt > tree.html, or name a file with -o FILE\n"))
        finally:
            os.close(main)
            os.close(side)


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
