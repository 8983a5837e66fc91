"""Times bst-draw's page in headless Chromium: how long it takes to open,
how long a step takes, and how much memory its renderer holds, on 100,000
random values, a 20,000-value ascending chain, and a small session for
reference. Chromium is driven as the browser test drives it, with that
test's own helpers.

- Opens: from the navigation's start (the page's time origin) to the
  frame after the first frame that holds the new node, read in the page
  by a script that Chromium runs before the page's own.
- A step: from dispatching a click, a key or a slider's input event to
  the frame after the one that shows the step (two animation frames),
  timed inside the page.
- Memory: the renderer's resident (VmRSS, VmHWM) and proportional (Pss)
  memory from /proc, and the JavaScript heap from the DevTools protocol.

usage: page_bench.py BST_DRAW BST_GET_SIZE [RUNS]"""

import importlib.util
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DEBIAN_PYTHON = "/usr/bin/python3"


def has_selenium(python):
    return subprocess.run([python, "-c", "import selenium"], capture_output=True,
                          check=False).returncode == 0


def ensure_browser():
    """Starts this file again under Debian's Python where only that one has
    Selenium (the browser test imports Selenium as it is imported, so its
    own check cannot come first); else names what is missing and ends."""
    missing = []
    if importlib.util.find_spec("selenium") is None:
        if (os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON)
                and os.access(DEBIAN_PYTHON, os.X_OK) and has_selenium(DEBIAN_PYTHON)):
            os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON, *sys.argv])
        missing.append("python3-selenium")
    missing += [package for program, package in (("chromium", "chromium"),
                                                 ("chromedriver", "chromium-driver"))
                if shutil.which(program) is None]
    if missing:
        sys.exit("page_bench: not installed here: " + ", ".join(missing)
                 + " (Debian's packages: apt-get install " + " ".join(missing) + ")")


if len(sys.argv) not in (3, 4):
    sys.exit(__doc__.rsplit("\n\n", 1)[-1])
ensure_browser()
os.environ["BST_DRAW"], os.environ["BST_GET_SIZE"] = sys.argv[1:3]
sys.dont_write_bytecode = True  # nothing left in the source's tests folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
# pylint: disable=wrong-import-position
import draw_browser_test as browser  # noqa: E402

RUNS = int(sys.argv[3]) if len(sys.argv) == 4 else 5
REPEATS = 5  # of each kind of step, in each run
SETTLE = 0.5  # seconds between steps, for the nodes to glide to their places
_RANDOM = random.Random(20270103)
SESSIONS = {  # the shapes of draw_bench's sessions: 32-bit values in [-10^9, 10^9]
    "random 100,000": [_RANDOM.randint(-10**9, 10**9) for _ in range(100_000)],
    "ascending 20,000": list(range(1, 20_001)),
    "small 10": browser.SESSIONS["small"][1],
}

# Before the page's own script: notes the time of the frame after the
# first frame that holds the new node.
MARK_DRAWN = """
if (location.protocol === "file:") {
  const look = () => document.querySelector("#drawing .node.new")
    ? requestAnimationFrame(() => { window.drawnAt = performance.now(); })
    : requestAnimationFrame(look);
  requestAnimationFrame(look);
}"""

OPENED = """
const done = arguments[0];
const wait = () => window.drawnAt ? done({
  drawn: window.drawnAt,
  load: performance.getEntriesByType("navigation")[0].loadEventEnd,
  step: Number(document.getElementById("slider").value)}) : setTimeout(wait, 10);
wait();"""

# Dispatches one action; answers its time to the frame after the step, the
# handler's own time, and whether the step moved.
STEP = """
const [action, argument, done] = arguments;
const slider = document.getElementById("slider");
const before = slider.value;
const act = {
  click: () => document.getElementById(argument).click(),
  key: () => document.body.dispatchEvent(new KeyboardEvent("keydown",
                {key: argument, bubbles: true, cancelable: true})),
  slide: () => { slider.value = argument; slider.dispatchEvent(new Event("input")); },
}[action];
const started = performance.now();
act();
const handled = performance.now() - started;
requestAnimationFrame(() => requestAnimationFrame(() =>
  done([performance.now() - started, handled, slider.value !== before])));"""


def steps_of(count):
    """name: the actions of one kind of step, each from where the last left,
    with whether it is timed (a jump's way back only sets up the next)."""
    middle = count // 2
    return {
        "next (middle)": [("slide", middle, False)] + [("click", "next", True)] * REPEATS,
        "previous (middle)": [("click", "previous", True)] * REPEATS,
        "slider jump to the middle": [("slide", 1, False), ("slide", middle, True)] * REPEATS,
        "first to last (End)": [("key", "Home", False), ("key", "End", True)] * REPEATS,
        "last to first (Home)": [("key", "End", False), ("key", "Home", True)] * REPEATS,
    }


def renderers(pid):
    """The CPU time (in ticks) of each renderer process among the
    descendants of process `pid`."""
    stats, children = {}, {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                renderer = b"--type=renderer" in cmdline.read()
        except OSError:
            continue  # ended meanwhile
        children.setdefault(int(fields[1]), []).append(int(entry))
        stats[int(entry)] = (renderer, int(fields[11]) + int(fields[12]))
    found, waiting = {}, [pid]
    while waiting:
        at = waiting.pop()
        waiting += children.get(at, [])
        if at in stats and stats[at][0]:
            found[at] = stats[at][1]
    return found


def memory_kib(pid):
    """VmRSS, VmHWM and Pss of process `pid`, in KiB."""
    fields = {}
    for name in (f"/proc/{pid}/status", f"/proc/{pid}/smaps_rollup"):
        with open(name, encoding="ascii") as lines:
            for line in lines:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM", "Pss"):
                    fields[key] = int(rest.split()[0])
    return fields


def page_memory(driver, idle):
    """The memory of the page's renderer: the one that worked since the
    CPU times `idle` were read (the others hold the browser's own pages
    or wait for a next one), with the JavaScript heap and the DOM's node
    count."""
    busy = renderers(driver.service.process.pid)
    page = max(busy, key=lambda pid: busy[pid] - idle.get(pid, 0))
    memory = memory_kib(page)
    metrics = {m["name"]: m["value"]
               for m in driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    memory["heap"] = metrics["JSHeapUsedSize"] / 1024
    memory["nodes"] = driver.execute_cdp_cmd("Memory.getDOMCounters", {})["nodes"]
    return memory


def one_run(driver, address, count):
    """The opening, the times of each kind of step, and the memory after."""
    driver.get("about:blank")
    idle = renderers(driver.service.process.pid)
    driver.get(address)
    opened = driver.execute_async_script(OPENED)
    assert opened["step"] == count, opened
    times = {}
    for name, actions in steps_of(count).items():
        times[name] = []
        for action, argument, timed in actions:
            *took, moved = driver.execute_async_script(STEP, action, argument)
            assert moved or not timed, f"{name}: {action} {argument} did not step"
            if timed:
                times[name].append(took)
            time.sleep(SETTLE)
    return opened, times, page_memory(driver, idle)


def ms(values):
    return f"median {statistics.median(values):6.1f} ms, worst {max(values):6.1f} ms"


def bench(folder, name, values):
    page = os.path.join(folder, name.replace(" ", "-").replace(",", "") + ".html")
    with open(page, "wb") as file:
        file.write(subprocess.run([os.environ["BST_DRAW"]], input=browser.lines_of(values),
                                  capture_output=True, timeout=60, check=True).stdout)
    opens, loads, steps, memories = [], [], {}, []
    for _ in range(RUNS):
        driver = browser.start_chromium(folder)
        try:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                   {"source": MARK_DRAWN})
            driver.execute_cdp_cmd("Performance.enable", {})
            opened, times, memory = one_run(driver, "file://" + page, len(values))
        finally:
            driver.quit()
        opens.append(opened["drawn"])
        loads.append(opened["load"])
        for kind, took in times.items():
            steps.setdefault(kind, []).extend(took)
        memories.append(memory)
    print(f"{name}: page {os.path.getsize(page):,} bytes, {RUNS} runs")
    print(f"  opens (to the frame after the tree)  {ms(opens)}   (load event: {ms(loads)})")
    for kind, took in steps.items():
        print(f"  {kind:<36} {ms([frame for frame, _ in took])}   "
              f"(its handler: {ms([handler for _, handler in took])}; {len(took)} steps)")
    print("  renderer after the steps, worst run: "
          f"VmHWM {max(m['VmHWM'] for m in memories) / 1024:.0f} MiB, "
          f"VmRSS {max(m['VmRSS'] for m in memories) / 1024:.0f} MiB, "
          f"Pss {max(m['Pss'] for m in memories) / 1024:.0f} MiB, "
          f"JS heap {max(m['heap'] for m in memories) / 1024:.1f} MiB, "
          f"{max(m['nodes'] for m in memories):,} DOM nodes", flush=True)


def main():
    print(f"headless Chromium, window 1920x1080, {REPEATS} steps of each kind a run, "
          "each run a new browser")
    with tempfile.TemporaryDirectory() as folder:
        for name, values in SESSIONS.items():
            bench(folder, name, values)


if __name__ == "__main__":
    main()
