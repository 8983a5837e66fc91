"""bst-draw's page in a real browser: headless Chromium, driven by Selenium,
opens it from a file at three window sizes, steps through sessions, and
checks what a learner sees and what a screen reader hears against an
independent model of the tree (session_model.py) and against the report
of the real bst-get-size; then the colours of both schemes, printing, and
the page without JavaScript.

Debian's python3-selenium serves Debian's own /usr/bin/python3, which may
not be the interpreter that started this file: then it starts itself
again with that one. Where Chromium, its driver or Selenium is missing,
or Chromium cannot start its sandbox here, it says why and ends with
status 77, which CTest lists as skipped; with --prerequisites it checks
that alone."""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIPPED = 77
DEBIAN_PYTHON = "/usr/bin/python3"
AS_ROOT = os.geteuid() == 0
CHROMIUM_FLAGS = ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync")


def skip(reason):
    print(f"skipped: {reason}", flush=True)
    sys.exit(SKIPPED)


def has_selenium(python):
    return subprocess.run([python, "-c", "import selenium"], capture_output=True,
                          check=False).returncode == 0


def ensure_selenium():
    """Returns where Selenium can be imported, or starts this file again
    under Debian's Python where that one has it; else names the package."""
    if has_selenium(sys.executable):
        return []
    if (os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON)
            and os.access(DEBIAN_PYTHON, os.X_OK) and has_selenium(DEBIAN_PYTHON)):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON, *sys.argv])
    return ["python3-selenium"]


def sandbox_refused():
    """Why Chromium cannot start its sandbox for this user, or None: with
    user namespaces off it stops at once, which the driver would report
    only as "session not created"."""
    if AS_ROOT:
        return None  # root runs it without the sandbox
    with tempfile.TemporaryDirectory() as profile:
        run = subprocess.run([shutil.which("chromium"), *CHROMIUM_FLAGS, "--dump-dom",
                              f"--user-data-dir={profile}", "about:blank"],
                             capture_output=True, text=True, timeout=60, check=False)
    sandbox_lines = [line for line in run.stderr.splitlines() if "sandbox" in line.lower()]
    if run.returncode == 0 or not sandbox_lines:
        return None
    return sandbox_lines[0].strip()


def check_prerequisites():
    missing = ensure_selenium()
    missing += [package for program, package in (("chromium", "chromium"),
                                                 ("chromedriver", "chromium-driver"))
                if shutil.which(program) is None]
    if missing:
        skip("not installed here: " + ", ".join(missing) + " (Debian's packages)")
    refused = sandbox_refused()
    if refused:
        skip("Chromium cannot start its sandbox for this user (are user namespaces off?): "
             + refused)


if __name__ == "__main__":
    check_prerequisites()
    # Configure's question: will the test run here, or say why not?
    if sys.argv[1:] == ["--prerequisites"]:
        sys.exit(0)

# pylint: disable=wrong-import-position
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import session_model as model
from session_model import PROMPT, RETRY

DRAW = os.environ["BST_DRAW"]
GET_SIZE = os.environ["BST_GET_SIZE"]
WAIT = 5  # seconds, for anything the page should do at once
WINDOWS = ((390, 844), (1024, 768), (1920, 1080))


def lines_of(values):
    return b"".join(b"%d\n" % value for value in values)


# name: (input, values, steps to look at). Duplicates, both ends of the int
# range and a line passed over; 200 random values that make a wide tree;
# an ascending chain whose report is too long to show whole.
_RANDOM = random.Random(41)
_WIDE = [_RANDOM.randint(-2**31, 2**31 - 1) for _ in range(200)]
SESSIONS = {
    "small": (b"50\n30 70\nabc\n40 35 40\n-2147483648 2147483647\n20 20\n",
              [50, 30, 70, 40, 35, 40, -2147483648, 2147483647, 20, 20], (1, 6, 10)),
    "wide": (lines_of(_WIDE), _WIDE, (3, 100, 200)),
    "chain": (lines_of(range(300)), list(range(300)), (2, 150, 300)),
}
# Six digits in the step box and beside it, for the room of the controls.
LONG = lines_of(_RANDOM.randint(-2**31, 2**31 - 1) for _ in range(100000))


def report_of(values):
    """What the real bst-get-size printed for the last of `values`: the
    listing, the sideways diagram and the size."""
    output = subprocess.run([GET_SIZE], input=lines_of(values), capture_output=True,
                            timeout=60, check=True).stdout
    return output.split(PROMPT)[-2].decode()


def model_of(values):
    tree = model.Tree()
    for value in values:
        tree.insert(value)
    return tree


def why_of(tree, value):
    """The comparisons that placed `value`, written as the page writes them."""
    if not tree.path:
        return f"{value} is the first value: it becomes the root."
    parts = [f"{value} {'≤' if side == 'left' else '>'} {passed}: {side}"
             for passed, side in tree.path]
    if len(parts) > 7:  # a long path told by its ends
        parts = [*parts[:2], f"… {len(parts) - 5:,} more …", *parts[-3:]]
    steps = " · ".join(parts)
    passed, side = tree.path[-1]
    return f"{steps}: {value} is the {side} child of {passed}."


def contrast(one, other):
    def luminance(colour):
        channels = [int(part) / 255 for part in colour[colour.index("(") + 1:-1].split(",")[:3]]
        linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    light, dark = sorted((luminance(one), luminance(other)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def start_chromium(folder, javascript=True):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in (*CHROMIUM_FLAGS, "--window-size=1920,1080",
                     f"--user-data-dir={tempfile.mkdtemp(dir=folder)}"):
        options.add_argument(argument)
    if AS_ROOT:
        options.add_argument("--no-sandbox")
    if not javascript:
        options.add_experimental_option(
            "prefs", {"profile.managed_default_content_settings.javascript": 2})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.set_page_load_timeout(WAIT * 4)
    driver.set_script_timeout(WAIT)
    return driver


# What the page shows at its step.
SHOWN = """
const view = document.getElementById("view").getBoundingClientRect();
const box = (e) => { const r = e.getBoundingClientRect();
                     return [r.left, r.top, r.right, r.bottom]; };
const nodes = [...document.querySelectorAll("#drawing .node")];
const lit = nodes.filter((g) => g.matches(".path, .new"))
  .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
  .map((g) => g.textContent);
const newNode = document.querySelector("#drawing .node.new");
const root = document.querySelector("#drawing .node[data-step='0']");
const report = document.getElementById("report");
// The new node's line of the diagram, its text past the indent, and the
// block it scrolls in.
const newLine = document.querySelector(".new-line");
const charWidth = (line) => line.getBoundingClientRect().width / line.textContent.length;
let lineText = null, block = null;
if (newLine) {
  const r = newLine.getBoundingClientRect();
  const textWidth = newLine.textContent.trimStart().length * charWidth(newLine);
  lineText = [r.right - textWidth, r.top, r.right, r.bottom];
  const frame = newLine.closest("pre, #report-lines");
  const f = frame.getBoundingClientRect();
  block = [f.left + frame.clientLeft, f.top + frame.clientTop,
           f.left + frame.clientLeft + frame.clientWidth, f.top + frame.clientTop + frame.clientHeight];
}
return {
  status: document.getElementById("status").textContent,
  why: document.getElementById("why").textContent,
  lit: lit.map(Number),
  newBox: newNode && box(newNode),
  rootBox: root && box(root),
  lineText, block,
  view: [view.left, view.top, view.right, view.bottom],
  window: [0, 0, innerWidth, innerHeight],
  labels: nodes.map((g) => box(g.querySelector("text"))),
  readable: !document.getElementById("overview").checkVisibility(),
  report: report.hidden ? null : report.textContent,
  reportLines: (() => {
    const lines = [...document.querySelectorAll("#report-lines .line")]
      .filter((line) => line.textContent);
    const longest = lines.reduce((a, b) => (a.textContent.length >= b.textContent.length ? a : b),
                                 lines[0]);
    const cw = longest && charWidth(longest);
    return lines.map((line) => [Math.round(line.offsetTop / 20),
                                Math.round(parseFloat(line.style.left) / cw), line.textContent]);
  })(),
};"""


class BrowserTest(unittest.TestCase):
    JAVASCRIPT = True

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.driver = start_chromium(cls.folder, cls.JAVASCRIPT)
        cls.pages = {}

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.folder)

    def tearDown(self):
        errors = [entry for entry in self.driver.get_log("browser")
                  if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [], "the console holds errors")

    def page(self, name, data=None):
        """The address of the page that bst-draw writes for a session."""
        if name not in self.pages:
            path = os.path.join(self.folder, f"{name} session.html")
            with open(path, "wb") as file:
                file.write(subprocess.run([DRAW], input=data or SESSIONS[name][0],
                                          capture_output=True, timeout=60,
                                          check=True).stdout)
            self.pages[name] = "file://" + path.replace(" ", "%20")
        return self.pages[name]

    def open(self, name, window=(1024, 768), fragment="", data=None):
        width, height = window
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.driver.get("about:blank")
        self.driver.get(self.page(name, data) + fragment)

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def step(self):
        return int(self.js("return document.getElementById('slider').value"))

    def go(self, k):
        self.js("const box = document.getElementById('goto'); box.value = arguments[0];"
                "box.dispatchEvent(new Event('change'))", k)

    def assertSoon(self, what, message=""):
        """`what()` comes true within a few seconds; else it fails as it is."""
        try:
            WebDriverWait(self.driver, WAIT, poll_frequency=0.05).until(lambda _: what())
        except Exception:  # pylint: disable=broad-except
            self.assertTrue(what(), message)

    def assertStep(self, values, k):
        """The page shows step k of `values` as the model and the real
        bst-get-size have it."""
        count = len(values)
        tree = model_of(values[:k])
        status = f"Step {k} of {count}: {values[k - 1]} inserted."
        self.assertSoon(lambda: self.js(SHOWN)["status"] == status, f"not at step {k}")
        # Gliding nodes and the view's scroll settle within the transition;
        # what stands where is read once nothing moves.
        self.assertSoon(lambda: inside(self.js(SHOWN)["newBox"], self.js(SHOWN)),
                        f"step {k}: the new node is out of view")
        self.assertSoon(lambda: not self.js("return document.getAnimations().length"),
                        f"step {k}: the nodes do not come to rest")
        shown = self.js(SHOWN)
        self.assertEqual(shown["why"], why_of(tree, values[k - 1]), f"step {k}")
        # The lit path where it is in view, all of it where the whole tree is.
        path = [passed for passed, _ in tree.path] + [values[k - 1]]
        rest = iter(path)
        self.assertTrue(all(value in rest for value in shown["lit"]), f"step {k}: {shown['lit']}")
        self.assertEqual(shown["lit"][-1:], path[-1:], f"step {k}: the new node")
        if len(shown["labels"]) == k:
            self.assertEqual(shown["lit"], path, f"step {k}: the lit path")
        if shown["readable"]:
            self.assertEqual(overlapping(shown["labels"]), [], f"step {k}: labels overlap")
        report = report_of(values[:k])
        if shown["report"] is not None:
            self.assertEqual(shown["report"], report, f"step {k}: the report")
        else:
            lines = report.split("\n")
            self.assertTrue(shown["reportLines"], f"step {k}: no line of the report shown")
            for n, column, text in shown["reportLines"]:
                self.assertEqual(text, lines[n][column:column + len(text)],
                                 f"step {k}: line {n + 1}")
        # The report follows the step: the new node's line, lit, in its block.
        self.assertTrue(shown["lineText"], f"step {k}: the new node's line not lit")
        self.assertTrue(within(shown["lineText"], shown["block"]),
                        f"step {k}: the new node's line {shown['lineText']} out of the"
                        f" report's view {shown['block']}")


def within(box, frame):
    left, top, right, bottom = box
    return (frame[0] - 1 <= left and right <= frame[2] + 1
            and frame[1] - 1 <= top and bottom <= frame[3] + 1)


def inside(box, shown):
    """A node's box lies in the drawing's view and in the window."""
    return bool(box) and within(box, shown["view"]) and within(box, shown["window"])


def tallest(values):
    """The height in pixels of the tallest tree of a session, its last."""
    tree = model.Tree()
    deepest = 0
    for value in values:
        tree.insert(value)
        deepest = max(deepest, len(tree.path))
    return 20 + 26 + 64 * deepest


def overlapping(boxes):
    """The pairs of label boxes that overlap, one row at a time."""
    found = []
    rows = {}
    for box in boxes:
        rows.setdefault(round(box[1]), []).append(box)
    for row in rows.values():
        row.sort()
        found += [(a, b) for a, b in zip(row, row[1:]) if b[0] < a[2] - 0.5]
    return found


class Steps(BrowserTest):
    def test_sessions_at_each_window_size(self):
        for name, (_, values, steps) in SESSIONS.items():
            for window in WINDOWS:
                with self.subTest(session=name, window=window):
                    self.open(name, window)
                    self.assertStep(values, len(values))  # it opens at the last step
                    shown = self.js(SHOWN)
                    self.assertTrue(inside(shown["rootBox"], shown), "the root is out of view")
                    # As tall as the tallest tree and its scroll bar, or a few rows.
                    height = shown["view"][3] - shown["view"][1]
                    self.assertLessEqual(height, max(tallest(values) + 40, 200))
                    for k in steps:
                        self.go(k)
                        self.assertStep(values, k)
                        shown = self.js(SHOWN)
                        self.assertEqual(shown["view"][3] - shown["view"][1], height,
                                         f"step {k}: the drawing's box changed its height")

    def test_new_node_shown_readable_from_a_tree_opened_too_small(self):
        values = SESSIONS["wide"][1]
        k = len(values)
        readable = "return !document.getElementById('overview').checkVisibility()"
        note = "return document.getElementById('view-note').textContent"
        for press in (lambda: ActionChains(self.driver).move_to_element(
                          self.driver.find_element(By.TAG_NAME, "body")).send_keys("n").perform(),
                      lambda: self.driver.find_element(By.ID, "show-new").click()):
            self.open("wide", (390, 844))  # root and new node fit only too small to read
            self.assertFalse(self.js(readable))
            self.assertIn("Show new node", self.js(note))
            press()
            self.assertSoon(lambda: self.js(readable), "still too small to read")
            self.assertStep(values, k)
            new_box = self.js(SHOWN)["newBox"]
            self.assertGreaterEqual(new_box[3] - new_box[1], 26 * 0.55, "the new node's size")

    def test_home_end_ends_and_step_zero(self):
        values = SESSIONS["small"][1]
        self.open("small")
        body = self.driver.find_element(By.TAG_NAME, "body")
        previous = self.driver.find_element(By.ID, "previous")
        next_button = self.driver.find_element(By.ID, "next")
        self.assertFalse(next_button.is_enabled())
        ActionChains(self.driver).move_to_element(body).send_keys(Keys.HOME).perform()
        self.assertSoon(lambda: self.step() == 0)
        self.assertEqual(self.js("return document.getElementById('status').textContent"),
                         f"Step 0 of {len(values)}: the empty tree.")
        self.assertEqual(self.js("return document.querySelectorAll('#drawing .node').length"), 0)
        self.assertFalse(previous.is_enabled())
        next_button.click()
        self.assertStep(values, 1)
        ActionChains(self.driver).send_keys(Keys.ARROW_RIGHT).perform()
        self.assertStep(values, 2)
        ActionChains(self.driver).send_keys(Keys.END).perform()
        self.assertStep(values, len(values))

    def test_address_opens_and_follows_the_step(self):
        values = SESSIONS["small"][1]
        self.open("small", fragment="#step=3")
        self.assertStep(values, 3)
        self.driver.find_element(By.ID, "next").click()
        self.assertSoon(lambda: self.js("return location.hash") == "#step=4")

    def test_slider_follows_input_and_alt_arrow_is_the_browsers(self):
        values = SESSIONS["small"][1]
        self.open("small")
        # A mouse drag sends input events, and change only at its end.
        self.js("const s = document.getElementById('slider'); s.value = 4;"
                "s.dispatchEvent(new Event('input'))")
        self.assertStep(values, 4)
        taken = self.js("""
            const key = new KeyboardEvent("keydown", {key: "ArrowLeft", altKey: true,
                                                     bubbles: true, cancelable: true});
            document.body.dispatchEvent(key);
            return key.defaultPrevented;""")
        self.assertFalse(taken)
        self.assertEqual(self.step(), 4)

    def test_pointing_lights_the_diagram_line_and_back(self):
        values = SESSIONS["small"][1]
        self.open("small", fragment="#step=6")  # nothing gliding
        self.assertStep(values, 6)
        node = self.driver.find_element(By.CSS_SELECTOR, "#drawing .node:not(.new):not(.path)")
        # The driver finds the middle of a transformed group wrongly: point at its box.
        ActionChains(self.driver).move_to_element(node.find_element(By.TAG_NAME, "rect")).perform()
        lit = self.js("return [...document.querySelectorAll('#report .lit-line')]"
                      ".map((line) => line.textContent)")
        self.assertEqual(len(lit), 1)
        self.assertEqual(lit[0].strip()[1:-1], node.get_attribute("textContent"))  # "/70:"
        line = self.driver.find_element(By.CSS_SELECTOR, "#report [data-step='0']")
        ActionChains(self.driver).move_to_element(line).perform()
        self.assertEqual(self.js("return [...document.querySelectorAll('#drawing .pointed')]"
                                 ".map((g) => g.textContent)"), [str(values[0])])

    def test_lines_asked_again_for_at_their_step(self):
        self.open("small")
        shown = "return document.getElementById('asked-before').innerText"
        self.go(4)  # "abc" came after 50, 30 and 70
        self.assertSoon(lambda: RETRY.decode().strip() in self.js(shown))
        self.assertIn('"abc"', self.js(shown))
        self.go(5)
        self.assertEqual(self.js(shown), "")

    def test_report_keeps_its_line_breaks(self):
        values = SESSIONS["small"][1]
        self.open("small")
        self.assertEqual(self.js("return document.getElementById('report').innerText"),
                         report_of(values))

    def test_wide_drawing_reachable_by_scrolling(self):
        values = SESSIONS["wide"][1]
        self.open("wide", fragment="#step=1")
        self.go(len(values))
        self.assertSoon(lambda: self.step() == len(values))
        self.js("const v = document.getElementById('view'); v.scrollLeft = v.scrollWidth;")
        greatest = str(max(values))
        self.assertSoon(lambda: self.js("""
            const view = document.getElementById("view").getBoundingClientRect();
            return [...document.querySelectorAll("#drawing .node")].some((g) => {
              const r = g.getBoundingClientRect();
              return g.textContent === arguments[0] && r.left >= view.left &&
                r.right <= view.right; });""", greatest), "the rightmost node not shown")

    def test_singular_value(self):
        self.open("one", data=b"7\n")
        self.assertIn("1 value.", self.js("return document.getElementById('about').textContent"))


class LearnersWayIn(BrowserTest):
    def names(self):
        """The accessibility tree's names, by role."""
        tree = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        found = {}
        for node in tree:
            if node.get("ignored"):
                continue
            role = node.get("role", {}).get("value")
            name = node.get("name", {}).get("value", "")
            found.setdefault(role, []).append(name)
        return found

    def test_screen_reader_hears_the_step(self):
        self.open("small")
        self.go(6)  # 40, the second: left of 50, right of 30, left of 40, right of 35
        self.assertSoon(lambda: self.step() == 6)
        names = self.names()
        self.assertIn("40, right child of 35, depth 4, the new node", names["image"])
        self.assertIn("50, the root, depth 0", names["image"])
        self.assertIn("30, left child of 50, depth 1", names["image"])
        self.assertIn("The tree after step 6: 6 nodes", names.get("group", []))
        # Chromium's tree dump gives a slider's value, not its aria-valuetext.
        self.assertEqual(self.driver.find_element(By.ID, "slider")
                         .get_attribute("aria-valuetext"), "Step 6 of 10: 40")
        self.assertEqual(self.js("return document.getElementById('spoken').textContent"),
                         "Step 6 of 10. 40: left of 50, right of 30, left of 40, right of 35."
                         " Size 6.")
        self.assertEqual(self.js("return [...document.querySelectorAll('[aria-current=step]')]"
                                 ".map((e) => e.textContent)"), ["40"])

    def test_contrast_in_both_schemes(self):
        for scheme in ("light", "dark"):
            with self.subTest(scheme=scheme):
                self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                self.open("small")
                self.js("document.querySelector('#report [data-step]').classList.add('lit-line')")
                colours = self.js("""
                    const of = (selector, property) =>
                      getComputedStyle(document.querySelector(selector))[property];
                    return {
                      paper: of("body", "backgroundColor"), ink: of("body", "color"),
                      muted: of("#figures dt", "color"),
                      nodeText: of("#drawing .node:not(.new) text", "fill"),
                      newFill: of("#drawing .new rect", "fill"),
                      newText: of("#drawing .new text", "fill"),
                      path: of("#drawing .path rect", "stroke"),
                      litEdge: of("#drawing .edge.lit", "stroke"),
                      edge: of("#drawing .edge:not(.lit)", "stroke"),
                      control: of("#next", "backgroundColor"), controlText: of("#next", "color"),
                      report: of("#report", "backgroundColor"),
                      litLine: of("#report .lit-line", "backgroundColor"),
                    };""")
                for text, ground, least in (
                        ("ink", "paper", 4.5), ("muted", "paper", 4.5), ("nodeText", "paper", 4.5),
                        ("newText", "newFill", 4.5), ("newFill", "paper", 3), ("path", "paper", 3),
                        ("litEdge", "paper", 3), ("edge", "paper", 3),
                        ("controlText", "control", 4.5), ("ink", "report", 4.5),
                        ("ink", "litLine", 4.5)):
                    self.assertGreaterEqual(contrast(colours[text], colours[ground]), least,
                                            f"{text} on {ground}: {colours}")
                self.assertEqual(colours["litEdge"], colours["path"])
                self.assertNotEqual(colours["litEdge"], colours["edge"])
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def test_controls_by_tab_with_focus_ring_and_room(self):
        for window in ((390, 844), (1024, 768)):
            with self.subTest(window=window):
                self.open("long", window, "#step=5", LONG)
                controls = ["previous", "slider", "next", "play", "speed", "goto",
                            "zoom-out", "fit", "zoom-in", "show-new"]
                reached = {}
                body = self.driver.find_element(By.TAG_NAME, "body")
                ActionChains(self.driver).move_to_element(body).perform()
                for _ in range(len(controls) + 2):
                    ActionChains(self.driver).send_keys(Keys.TAB).perform()
                    reached.update(self.js("""
                        const e = document.activeElement, s = getComputedStyle(e);
                        return {[e.id]: [s.outlineStyle, parseFloat(s.outlineWidth),
                                         e.getBoundingClientRect().height,
                                         e.getBoundingClientRect().width]};"""))
                for control in controls:
                    style, width, height, breadth = reached[control]
                    self.assertNotEqual(style, "none", control)
                    self.assertGreaterEqual(width, 2, control)
                    self.assertGreaterEqual(min(height, breadth), 44, control)
                # The first row stays one row, each group whole on one row; no
                # row runs out of the window; three rows at most.
                self.assertTrue(self.js("""
                    const bars = [...document.querySelectorAll(".bar")];
                    const oneRow = (e) => {
                      const boxes = [...e.children].map((c) => c.getBoundingClientRect());
                      return Math.max(...boxes.map((b) => b.top)) <
                        Math.min(...boxes.map((b) => b.bottom)); };
                    return oneRow(bars[0]) && [...document.querySelectorAll(".group")].every(oneRow) &&
                      bars.every((b) => b.scrollWidth <= b.clientWidth &&
                                        b.getBoundingClientRect().right <= innerWidth);"""))
                rows = self.js("""
                    return new Set([...document.querySelectorAll("#steps button, #steps input, "
                      + "#steps select")].map((e) => Math.round(e.getBoundingClientRect().top))).size;""")
                self.assertLessEqual(rows, 3)

    def test_print_shows_the_step_without_controls(self):
        self.open("small", fragment="#step=4")
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        shown = self.js("""
            const seen = (id) => document.getElementById(id).checkVisibility();
            return [seen("steps"), seen("drawing"), seen("report"),
                    document.querySelectorAll("#drawing .node").length];""")
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        self.assertEqual(shown, [False, True, True, 4])


class WithoutJavaScript(BrowserTest):
    JAVASCRIPT = False

    def test_final_tree_and_its_report(self):
        values = SESSIONS["small"][1]
        self.open("small")
        self.assertFalse(self.driver.find_element(By.ID, "steps").is_displayed())
        nodes = self.driver.find_elements(By.CSS_SELECTOR, "noscript svg g")
        self.assertEqual(sorted(int(node.text) for node in nodes), sorted(values))
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "noscript pre")
                         .get_attribute("textContent"), report_of(values))


if __name__ == "__main__":
    unittest.main()
