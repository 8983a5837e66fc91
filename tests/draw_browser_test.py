"""bst-draw's page in a real browser: headless Chromium, driven by Selenium,
opens it from a file, steps through it with the buttons, the slider and
the arrow keys, and reads what it shows at each step; then in a dark
colour scheme, printed, and with JavaScript off.

Debian's python3-selenium serves Debian's own /usr/bin/python3, which may
not be the interpreter that started this file: then it starts itself
again with that one. Where Chromium, its driver or Selenium is missing, it
says which and ends with status 77, which CTest lists as skipped; with
--prerequisites it checks that alone."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIPPED = 77
DEBIAN_PYTHON = "/usr/bin/python3"


def skip(reason):
    print(f"skipped: {reason}", flush=True)
    sys.exit(SKIPPED)


def has_selenium(python):
    return subprocess.run([python, "-c", "import selenium"], capture_output=True,
                          check=False).returncode == 0


def ensure_selenium():
    """Returns where Selenium can be imported; else starts this file again
    under Debian's Python where that one has it, or skips."""
    if has_selenium(sys.executable):
        return
    if (os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON)
            and os.access(DEBIAN_PYTHON, os.X_OK) and has_selenium(DEBIAN_PYTHON)):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON, *sys.argv])
    skip("Selenium is not installed for Python (Debian's package: python3-selenium)")


if __name__ == "__main__":
    ensure_selenium()
    for program, package in (("chromium", "chromium"), ("chromedriver", "chromium-driver")):
        if shutil.which(program) is None:
            skip(f"{program} is not installed (Debian's package: {package})")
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

from draw_test import DRAW, final_report

# Duplicates, both ends of the int range and a line passed over.
SESSION = b"50\n30 70\nabc\n60 20 20\n-2147483648\n65 2147483647\n10\n"
VALUES = [50, 30, 70, 60, 20, 20, -2147483648, 65, 2147483647, 10]
WAIT = 5  # seconds, for anything the page should do at once


def path_to(values, k):
    """The values from the root down to the k-th value inserted."""
    nodes = []  # [value, left, right], by step
    path = []
    for step, value in enumerate(values[:k]):
        nodes.append([value, None, None])
        path = []
        at = 0 if step else None
        while at is not None:
            path.append(nodes[at][0])
            side = 1 if value <= nodes[at][0] else 2
            if nodes[at][side] is None:
                nodes[at][side] = step
                break
            at = nodes[at][side]
        path.append(value)
    return path


# What the page shows: the values of the nodes shown, in order; the lit
# ones from the top, with their marks; the report; the status line.
SHOWN = """
const nodes = [...document.querySelectorAll(".drawing g[id]")];
const visible = nodes.filter((g) => getComputedStyle(g).display !== "none");
const lit = visible.filter((g) => g.classList.contains("path") || g.classList.contains("new"))
  .map((g) => [Number(g.querySelector("rect").getAttribute("y")), g.textContent,
               g.getAttribute("class")])
  .sort((a, b) => a[0] - b[0]);
return [visible.map((g) => g.textContent), lit.map((l) => [l[1], l[2]]),
        document.getElementById("report").textContent,
        document.getElementById("status").textContent];
"""


def values_read_aloud(driver):
    """The texts in the drawing that assistive technology is given, in
    order: the accessibility tree under the SVG root."""
    nodes = {node["nodeId"]: node
             for node in driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]}
    waiting = [next(node["nodeId"] for node in nodes.values()
                    if node.get("role", {}).get("value") == "SvgRoot")]
    texts = []
    while waiting:
        node = nodes.get(waiting.pop())
        if node is None:
            continue
        if not node.get("ignored") and node.get("role", {}).get("value") == "StaticText":
            texts.append(node["name"]["value"])
        waiting.extend(reversed(node.get("childIds", [])))
    return texts


def start_chromium(folder, javascript=True):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=1200,900",
                     f"--user-data-dir={tempfile.mkdtemp(dir=folder)}"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if not javascript:
        options.add_experimental_option(
            "prefs", {"profile.managed_default_content_settings.javascript": 2})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.set_page_load_timeout(WAIT * 2)
    driver.set_script_timeout(WAIT)
    return driver


class BrowserTest(unittest.TestCase):
    JAVASCRIPT = True

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        page = os.path.join(cls.folder, "session page.html")
        with open(page, "wb") as file:
            file.write(subprocess.run([DRAW], input=SESSION, capture_output=True, timeout=20,
                                      check=True).stdout)
        cls.driver = start_chromium(cls.folder, cls.JAVASCRIPT)
        cls.url = "file://" + page.replace(" ", "%20")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.folder)

    def setUp(self):
        self.driver.get(self.url)

    def assertStep(self, k):
        """The page shows the tree after the k-th insertion, and
        bst-get-size's report for the first k values."""
        expected_listing = sorted(VALUES[:k])
        path = path_to(VALUES, k)
        report, _ = final_report(b"\n".join(b"%d" % v for v in VALUES[:k]))
        expected = [[str(v) for v in expected_listing],
                    [[str(v), "path"] for v in path[:-1]] + [[str(path[-1]), "new"]],
                    report.decode(),
                    f"Step {k} of {len(VALUES)}: {VALUES[k - 1]} inserted."]
        self.assertSoon(lambda: self.driver.execute_script(SHOWN), expected, f"at step {k}")
        self.assertSoon(lambda: values_read_aloud(self.driver), expected[0],
                        f"read aloud at step {k}")

    def assertSoon(self, what, expected, message):
        """`what()` comes to equal `expected` within a few seconds."""
        try:
            WebDriverWait(self.driver, WAIT).until(lambda driver: what() == expected)
        except Exception:  # pylint: disable=broad-except
            self.assertEqual(what(), expected, message)


class Stepping(BrowserTest):
    def test_buttons_slider_and_keys(self):
        self.assertStep(len(VALUES))  # it opens at the last step
        previous = self.driver.find_element(By.ID, "previous")
        for _ in range(3):
            previous.click()
        self.assertStep(7)
        slider = self.driver.find_element(By.ID, "step")
        slider.send_keys(Keys.HOME)
        self.assertStep(1)
        previous.click()
        self.assertStep(1)
        for _ in range(4):
            slider.send_keys(Keys.ARROW_RIGHT)
        self.assertStep(5)
        self.driver.execute_script("document.activeElement.blur()")
        ActionChains(self.driver).send_keys(Keys.ARROW_LEFT).perform()
        self.assertStep(4)
        ActionChains(self.driver).send_keys(Keys.ARROW_RIGHT * 3).perform()
        self.assertStep(7)
        next_button = self.driver.find_element(By.ID, "next")
        for _ in range(5):
            next_button.click()
        self.assertStep(len(VALUES))

    def test_every_value_fits_its_node(self):
        overflowing = self.driver.execute_script("""
            return [...document.querySelectorAll(".drawing g[id]")].filter((g) => {
              const text = g.querySelector("text").getBBox();
              const rect = g.querySelector("rect").getBBox();
              return text.x < rect.x || text.x + text.width > rect.x + rect.width;
            }).map((g) => g.textContent);""")
        self.assertEqual(overflowing, [])

    def test_dark_scheme_and_print(self):
        def colours():
            return self.driver.execute_script("""
                const of = (selector, property) =>
                  getComputedStyle(document.querySelector(selector))[property];
                return [of("body", "backgroundColor"), of(".drawing g:not([class]) rect", "fill"),
                        of(".drawing text", "fill"), of("#steps", "display")];""")

        light = colours()
        self.assertEqual(light, ["rgb(255, 255, 255)", "rgb(255, 255, 255)",
                                 "rgb(31, 35, 40)", "flex"])
        dark = [{"name": "prefers-color-scheme", "value": "dark"}]
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": dark})
        self.assertEqual(colours(), ["rgb(13, 17, 23)", "rgb(13, 17, 23)",
                                     "rgb(230, 237, 243)", "flex"])
        # On paper black on white, without the controls, whatever the scheme.
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"media": "print", "features": dark})
        self.assertEqual(colours(), ["rgb(255, 255, 255)", "rgb(255, 255, 255)",
                                     "rgb(0, 0, 0)", "none"])
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "", "features": []})


class WithoutJavaScript(BrowserTest):
    JAVASCRIPT = False

    def test_final_tree_and_its_report(self):
        self.assertFalse(self.driver.find_element(By.ID, "steps").is_displayed())
        self.assertStep(len(VALUES))


if __name__ == "__main__":
    unittest.main()
