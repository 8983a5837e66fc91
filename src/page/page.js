"use strict";
// The page of bst-draw: steps through a session of bst-get-size, drawing
// the tree after each insertion, the comparisons that placed the new
// value, and the exact report the program printed for that step.
//
// A session may hold 100,000 values, so nothing here is per node in the
// DOM: the tree lives in typed arrays, each step lays it out in one O(n)
// sweep, and only the nodes in view become SVG elements (or, zoomed out
// too far to read, dots on a canvas). The report is drawn the same way
// where it is too long to be one block of text.
(() => {
  // ---- The geometry that bst-draw's SVG shares ----------------------------
  const CHAR = 10;
  const PADDING = 8;
  const NODE_HEIGHT = 26;
  const BASELINE = 5;
  const GAP = 10;
  const ROW = 64;
  const MARGIN = 10;
  // Below this scale the labels are too small to read: dots on a canvas.
  const READABLE = 0.55;
  // Chromium lays nothing out beyond about 33 million pixels.
  const LARGEST_PLANE = 3e7;
  // A report longer than this is shown a screenful of lines at a time.
  const LONGEST_REPORT = 300000;
  const LINE_HEIGHT = 20;
  // Zoomed out, at most this many nodes of the lit path stay elements,
  // and none once a node is drawn smaller than this many pixels high: the
  // overview's line then draws the path.
  const LIT_ELEMENTS = 400;
  const SMALLEST_LIT_ELEMENT = 3;
  const PROMPT = "That's not an integer - please try again:";

  const session = JSON.parse(document.getElementById("session").textContent);
  const values = Int32Array.from(session.values);
  const parents = Int32Array.from(session.parents);
  const count = values.length;
  const $ = (id) => document.getElementById(id);

  // ---- The tree of the whole session --------------------------------------
  // A node never moves once inserted, so the tree after step k is the
  // first k nodes of the final tree, and its in-order listing is the
  // final listing without the nodes inserted later.
  const left = new Int32Array(count).fill(-1);
  const right = new Int32Array(count).fill(-1);
  const depth = new Int32Array(count);
  const chars = new Int32Array(count);
  let deepest = 0; // the depth of the session's last tree, its tallest
  for (let i = 0; i < count; i++) {
    chars[i] = String(values[i]).length;
    const parent = parents[i];
    if (parent < 0) continue;
    depth[i] = depth[parent] + 1;
    deepest = Math.max(deepest, depth[i]);
    if (values[i] <= values[parent]) left[parent] = i;
    else right[parent] = i;
  }
  const inOrder = listInOrder();

  function listInOrder() {
    const order = new Int32Array(count);
    const stack = [];
    let placed = 0;
    for (let at = count ? 0 : -1; at >= 0 || stack.length;) {
      for (; at >= 0; at = left[at]) stack.push(at);
      at = stack.pop();
      order[placed++] = at;
      at = right[at];
    }
    return order;
  }

  const nodeWidth = (i) => chars[i] * CHAR + 2 * PADDING;
  const isLeftChild = (i) => left[parents[i]] === i;

  // ---- The layout of one step ---------------------------------------------
  // Each column is as wide as its own node, in the order of the listing.
  const middle = new Float64Array(count);
  const layout = {
    step: -1, order: new Int32Array(count), newPlace: -1, width: 0, height: 0, maxDepth: 0,
  };

  function layOut(step) {
    let x = MARGIN;
    let placed = 0;
    let maxDepth = 0;
    for (let p = 0; p < count; p++) {
      const i = inOrder[p];
      if (i >= step) continue;
      const column = nodeWidth(i) + GAP;
      middle[i] = x + column / 2;
      x += column;
      if (i === step - 1) layout.newPlace = placed;
      layout.order[placed++] = i;
      if (depth[i] > maxDepth) maxDepth = depth[i];
    }
    layout.step = step;
    layout.width = step ? x + MARGIN : 160;
    layout.height = step ? 2 * MARGIN + NODE_HEIGHT + maxDepth * ROW : 46;
    layout.maxDepth = maxDepth;
  }

  const top = (i) => MARGIN + depth[i] * ROW;

  // The nodes from the root down to node i, i last.
  function pathTo(i) {
    const path = [];
    for (let at = i; at >= 0; at = parents[at]) path.push(at);
    return path.reverse();
  }

  // ---- State --------------------------------------------------------------
  const view = $("view");
  const plane = $("plane");
  const svg = $("drawing");
  const edgeLayer = $("edges");
  const nodeLayer = $("nodes");
  const canvas = $("overview");
  const slider = $("slider");
  const box = $("goto");
  let step = -1;
  let scale = 1;
  let compared = Infinity; // comparisons lit while playing; all otherwise
  let pointed = -1; // the node whose diagram line is lit
  let printing = false;
  const shownNodes = new Map(); // step -> <g>, of the nodes drawn as SVG
  const shownEdges = new Map(); // child's step -> <path>
  let lit = new Set();

  // ---- Words --------------------------------------------------------------
  const plural = (n, one, many) => `${n.toLocaleString("en")} ${n === 1 ? one : many}`;

  function sideOf(i) {
    return isLeftChild(i) ? "left" : "right";
  }

  function nodeName(i) {
    const place = parents[i] < 0
      ? "the root"
      : `${sideOf(i)} child of ${values[parents[i]]}`;
    return `${values[i]}, ${place}, depth ${depth[i]}`;
  }

  // "40 ≤ 50: left", one per node above the new one.
  function comparisons(i) {
    return pathTo(i).slice(0, -1).map((at, n, path) => {
      const side = sideOf(path[n + 1] ?? i);
      return `${values[i]} ${side === "left" ? "≤" : ">"} ${values[at]}: ${side}`;
    });
  }

  // A long path is told by its first and last comparisons, the middle counted.
  const FIRST_TOLD = 2;
  const LAST_TOLD = 3;

  function told(parts) {
    if (parts.length <= FIRST_TOLD + LAST_TOLD + 2) return parts;
    const skipped = parts.length - FIRST_TOLD - LAST_TOLD;
    return [...parts.slice(0, FIRST_TOLD), `… ${skipped.toLocaleString("en")} more …`,
      ...parts.slice(-LAST_TOLD)];
  }

  function conclusion(i) {
    if (parents[i] < 0) return `${values[i]} is the first value: it becomes the root.`;
    return `${values[i]} is the ${sideOf(i)} child of ${values[parents[i]]}.`;
  }

  function spokenPath(i) {
    const path = pathTo(i);
    if (path.length === 1) return `${values[i]}: the root`;
    return `${values[i]}: ` + told(path.slice(0, -1)
      .map((at, n) => `${sideOf(path[n + 1])} of ${values[at]}`)).join(", ");
  }

  // ---- Showing a step -----------------------------------------------------
  function show(next, how = {}) {
    next = Math.max(0, Math.min(count, Math.round(Number(next)) || 0));
    const moved = next !== step;
    step = next;
    if (moved) {
      layOut(step);
      compared = how.compared ?? Infinity;
      lit = new Set(step ? pathTo(step - 1) : []);
    }
    showControls();
    showWords();
    if (how.fit) fitRootAndNew();
    else if (moved) sizePlane();
    render();
    if (moved || how.follow) follow();
    showReport();
    if (moved && !how.quiet) history.replaceState(null, "", `#step=${step}`);
  }

  function showControls() {
    slider.value = step;
    slider.setAttribute("aria-valuetext", stepWords());
    if (document.activeElement !== box) box.value = step;
    const previous = $("previous");
    const next = $("next");
    const focused = document.activeElement;
    previous.disabled = step === 0;
    next.disabled = step === count;
    // A button that is disabled under the keyboard's focus hands it on.
    if (focused === next && next.disabled) previous.focus();
    if (focused === previous && previous.disabled) next.focus();
  }

  function stepWords() {
    if (step === 0) return `Step 0 of ${count}: the empty tree`;
    return `Step ${step} of ${count}: ${values[step - 1]}`;
  }

  function showWords() {
    const i = step - 1;
    $("status").textContent = step === 0
      ? `Step 0 of ${count}: the empty tree.`
      : `Step ${step} of ${count}: ${values[i]} inserted.`;
    showWhy(i);
    $("size").textContent = step;
    $("height").textContent = step ? layout.maxDepth : "none (empty)";
    $("depth").textContent = step ? depth[i] : "none";
    $("spoken").textContent = step === 0
      ? `Step 0 of ${count}: the empty tree.`
      : `Step ${step} of ${count}. ${spokenPath(i)}. Size ${step}.`;
  }

  function showWhy(i) {
    const why = $("why");
    why.replaceChildren();
    if (i < 0) {
      why.textContent = count ? "Nothing inserted yet." : "The input holds no integer.";
      return;
    }
    const parts = told(comparisons(i));
    parts.forEach((text, n) => {
      if (n) why.append(" · ");
      const part = document.createElement("span");
      part.textContent = text;
      if (n === compared - 1) part.className = "comparing";
      part.hidden = n >= compared;
      why.append(part);
    });
    if (compared >= parts.length) why.append(parts.length ? ": " : "", conclusion(i));
  }

  // ---- The view: zoom, scroll, follow the new node ------------------------
  function largestScale() {
    return Math.min(4, LARGEST_PLANE / Math.max(layout.width, layout.height));
  }

  // Zoomed out, a wide tree can be a thin strip: it is drawn lower, in
  // the middle of the view's height, where its ring and path are seen whole.
  let lift = 0;

  function sizePlane() {
    const height = layout.height * scale;
    lift = scale < READABLE && !printing ? Math.max(0, (view.clientHeight - height) / 2) : 0;
    svg.style.top = `${lift}px`;
    plane.style.width = `${layout.width * scale}px`;
    plane.style.height = `${height + lift}px`;
    svg.setAttribute("width", layout.width * scale);
    svg.setAttribute("height", layout.height * scale);
    svg.setAttribute("viewBox", `0 0 ${layout.width} ${layout.height}`);
  }

  // Zooms to `next`, keeping the tree's point under (x, y) of the view where it is.
  function zoomTo(next, x = view.clientWidth / 2, y = view.clientHeight / 2) {
    const smallest = Math.min(READABLE / 4,
      view.clientWidth / layout.width, view.clientHeight / layout.height);
    next = Math.max(smallest, Math.min(largestScale(), next));
    const treeX = (view.scrollLeft + x) / scale;
    const treeY = (view.scrollTop - lift + y) / scale;
    scale = next;
    sizePlane();
    view.scrollLeft = treeX * scale - x;
    view.scrollTop = treeY * scale + lift - y;
    render();
  }

  function fit() {
    scale = Math.min(1.5, view.clientWidth / layout.width, view.clientHeight / layout.height);
    sizePlane();
    view.scrollLeft = 0;
    view.scrollTop = 0;
    render();
  }

  // Room kept, in pixels of the screen, between the view's edge and the
  // new node, so that following it leaves the view where it is.
  const ROOM = 24;

  // Opens with the root and the new node in view: at 1 where they fit,
  // else zoomed out until they do, however small that makes the labels
  // (the lit path and the ringed new node still stand out).
  function fitRootAndNew() {
    if (step === 0) return fit();
    const i = step - 1;
    const x0 = Math.min(middle[0] - nodeWidth(0) / 2, middle[i] - nodeWidth(i) / 2);
    const x1 = Math.max(middle[0] + nodeWidth(0) / 2, middle[i] + nodeWidth(i) / 2);
    const y0 = top(0);
    const y1 = top(i) + NODE_HEIGHT;
    // A little more than the room, for the scroll's rounding to whole pixels.
    const room = 2 * ROOM + 8;
    scale = Math.min(1, (view.clientWidth - room) / (x1 - x0), (view.clientHeight - room) / (y1 - y0));
    sizePlane();
    view.scrollLeft = ((x0 + x1) / 2) * scale - view.clientWidth / 2;
    view.scrollTop = y0 * scale - ROOM;
  }

  // A readable scale around the new node, for a learner who opened a tree
  // too large to read whole.
  function showNewNode() {
    if (step === 0) return fit();
    const i = step - 1;
    if (scale < READABLE) scale = 1;
    sizePlane();
    view.scrollLeft = middle[i] * scale - view.clientWidth / 2;
    view.scrollTop = (top(i) + NODE_HEIGHT / 2) * scale - view.clientHeight / 2;
    follow();
  }

  // Scrolls the new node into the view, and the view into the window.
  function follow() {
    if (step === 0) return;
    const i = step - 1;
    const width = nodeWidth(i) * scale;
    const x = (middle[i] * scale) - width / 2;
    const y = top(i) * scale + lift;
    const h = NODE_HEIGHT * scale;
    if (x < view.scrollLeft + ROOM || x + width > view.scrollLeft + view.clientWidth - ROOM) {
      view.scrollLeft = x + width / 2 - view.clientWidth / 2;
    }
    if (y < view.scrollTop + ROOM || y + h > view.scrollTop + view.clientHeight - ROOM) {
      view.scrollTop = y + h / 2 - view.clientHeight / 2;
    }
    render();
    const frame = view.getBoundingClientRect();
    const nodeTop = frame.top + y - view.scrollTop;
    if (nodeTop < 0 || nodeTop + h > window.innerHeight) {
      window.scrollBy(0, nodeTop - window.innerHeight / 2);
    }
  }

  // ---- Drawing what is in view --------------------------------------------
  let frameAsked = false;

  function renderSoon() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(() => {
      frameAsked = false;
      render();
    });
  }

  function render() {
    const readable = scale >= READABLE;
    const slack = 200 / scale;
    const x0 = view.scrollLeft / scale - slack;
    const x1 = (view.scrollLeft + view.clientWidth) / scale + slack;
    const y0 = (view.scrollTop - lift) / scale - slack;
    const y1 = (view.scrollTop - lift + view.clientHeight) / scale + slack;
    // The root and the new node always, and the lit path where it is in
    // view (a chain's path is the whole tree); the rest only when the
    // labels can be read.
    const wanted = new Set(step ? [0, step - 1] : []);
    if (pointed >= 0 && pointed < step) wanted.add(pointed);
    const litElements = NODE_HEIGHT * scale >= SMALLEST_LIT_ELEMENT ? LIT_ELEMENTS : 0;
    for (let p = 0; p < step && (readable || printing || wanted.size < litElements); p++) {
      const i = layout.order[p];
      if (!printing && !inView(i, x0, x1, y0, y1)) continue;
      if (readable || printing || lit.has(i)) wanted.add(i);
    }
    drawNodes(wanted);
    drawOverview(readable || printing);
    svg.setAttribute("aria-label", drawingLabel(wanted.size, readable));
    $("view-note").textContent = readable
      ? "Drag or scroll to move around; + and − zoom."
      : "Too small to read: zoom in (+), or Show new node (n).";
  }

  function inView(i, x0, x1, y0, y1) {
    const y = top(i);
    if (y > y1 || y + NODE_HEIGHT < y0 - ROW) return false;
    const half = nodeWidth(i) / 2;
    let a = middle[i] - half;
    let b = middle[i] + half;
    const parent = parents[i];
    if (parent >= 0) {
      a = Math.min(a, middle[parent]);
      b = Math.max(b, middle[parent]);
    } else if (y + NODE_HEIGHT < y0) {
      return false;
    }
    return b >= x0 && a <= x1;
  }

  function drawingLabel(shown, readable) {
    if (step === 0) return "The empty tree";
    const tree = `The tree after step ${step}: ${plural(step, "node", "nodes")}`;
    if (shown >= step) return tree;
    return `${tree}, ${plural(shown, "node", "nodes")} drawn here` +
      (readable ? ", the rest out of view" : ", the rest as dots too small to read");
  }

  const SVG = "http://www.w3.org/2000/svg";

  function drawNodes(wanted) {
    for (const [i, node] of shownNodes) {
      if (!wanted.has(i)) {
        node.remove();
        shownNodes.delete(i);
        shownEdges.get(i)?.remove();
        shownEdges.delete(i);
      }
    }
    const newest = step - 1;
    for (const i of wanted) {
      const node = shownNodes.get(i) ?? makeNode(i);
      const width = nodeWidth(i);
      node.style.transform = `translate(${middle[i] - width / 2}px, ${top(i)}px)`;
      const mark = i === newest ? "new" : lit.has(i) ? "path" : "";
      node.setAttribute("class", `node ${mark}` + (comparing(i) ? " comparing" : "") +
        (i === pointed ? " pointed" : ""));
      node.firstChild.setAttribute("rx", mark === "new" ? NODE_HEIGHT / 2 : 6);
      if (mark === "new") node.setAttribute("aria-current", "step");
      else node.removeAttribute("aria-current");
      node.setAttribute("aria-label", nodeName(i) + (mark === "new" ? ", the new node" : ""));
      if (parents[i] >= 0) drawEdge(i, lit.has(i));
    }
  }

  // The node being compared with while playing (on a long path, told in
  // part, the lit part's node where it has one).
  function comparing(i) {
    if (compared === Infinity || !lit.has(i)) return false;
    const comparisonCount = depth[step - 1];
    const n = compared - 1;
    if (comparisonCount <= FIRST_TOLD + LAST_TOLD + 2 || n < FIRST_TOLD) return depth[i] === n;
    return n > FIRST_TOLD && depth[i] === comparisonCount - (FIRST_TOLD + LAST_TOLD + 1 - n);
  }

  function makeNode(i) {
    const node = document.createElementNS(SVG, "g");
    const rect = document.createElementNS(SVG, "rect");
    const text = document.createElementNS(SVG, "text");
    const width = nodeWidth(i);
    rect.setAttribute("width", width);
    rect.setAttribute("height", NODE_HEIGHT);
    text.setAttribute("x", width / 2);
    text.setAttribute("y", NODE_HEIGHT / 2 + BASELINE);
    text.setAttribute("aria-hidden", "true");
    text.textContent = values[i];
    node.append(rect, text);
    node.dataset.step = i;
    node.setAttribute("role", "img");
    node.setAttribute("tabindex", "0");
    // A node that appears is in its place at once; it glides only when it moves.
    node.style.transition = "none";
    node.style.transform = `translate(${middle[i] - width / 2}px, ${top(i)}px)`;
    requestAnimationFrame(() => { node.style.transition = ""; });
    nodeLayer.append(node);
    shownNodes.set(i, node);
    return node;
  }

  function drawEdge(i, isLit) {
    let edge = shownEdges.get(i);
    if (!edge) {
      edge = document.createElementNS(SVG, "path");
      edge.style.transition = "none";
      requestAnimationFrame(() => { edge.style.transition = ""; });
      edgeLayer.append(edge);
      shownEdges.set(i, edge);
    }
    const parent = parents[i];
    edge.style.d = `path("M ${middle[parent]} ${top(parent) + NODE_HEIGHT} L ${middle[i]} ${top(i)}")`;
    edge.setAttribute("class", isLit ? "edge lit" : "edge");
  }

  // Zoomed out: every node in view as a dot, written straight into the
  // canvas's pixels, and the edges as lines once they are long enough to see.
  function drawOverview(off) {
    canvas.hidden = off;
    if (off) return;
    const width = view.clientWidth;
    const height = view.clientHeight;
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    canvas.style.marginBottom = `${-height}px`;
    const pen = canvas.getContext("2d");
    const style = getComputedStyle(document.documentElement);
    // The dots first: writing pixels replaces whatever was drawn before.
    drawDots(pen, style, width, height);
    if (ROW * scale >= 2) drawEdges(pen, style.getPropertyValue("--edge"), width, height);
    if (step) {
      drawLitPath(pen, style.getPropertyValue("--lit"));
      ringNewNode(pen, style.getPropertyValue("--lit"));
    }
  }

  // A dot among thousands is found by the ring around it.
  function ringNewNode(pen, colour) {
    const i = step - 1;
    pen.strokeStyle = colour;
    pen.lineWidth = 3;
    pen.beginPath();
    pen.arc(middle[i] * scale - view.scrollLeft, (top(i) + NODE_HEIGHT / 2) * scale - view.scrollTop + lift,
      14, 0, 2 * Math.PI);
    pen.stroke();
  }

  // The path from the root, however small the tree is drawn.
  function drawLitPath(pen, colour) {
    const sx = view.scrollLeft;
    const sy = view.scrollTop - lift;
    pen.strokeStyle = colour;
    pen.lineWidth = 3;
    pen.lineJoin = "round";
    pen.beginPath();
    // A chain's path has a node for every step: a point a pixel at least
    // from the last one drawn, and the root.
    let [lastX, lastY] = [Infinity, Infinity];
    for (let at = step - 1; at >= 0; at = parents[at]) {
      const x = middle[at] * scale - sx;
      const y = (top(at) + NODE_HEIGHT / 2) * scale - sy;
      if (Math.abs(x - lastX) + Math.abs(y - lastY) < 1 && at > 0) continue;
      pen.lineTo(x, y);
      [lastX, lastY] = [x, y];
    }
    pen.stroke();
  }

  function drawEdges(pen, colour, width, height) {
    const sx = view.scrollLeft;
    const sy = view.scrollTop - lift;
    pen.strokeStyle = colour;
    pen.lineWidth = 1;
    pen.beginPath();
    for (let p = 0; p < step; p++) {
      const i = layout.order[p];
      const parent = parents[i];
      const y = top(i) * scale - sy;
      if (parent < 0 || y < 0 || y - ROW * scale > height) continue;
      const x = middle[i] * scale - sx;
      const px = middle[parent] * scale - sx;
      if ((x < 0 && px < 0) || (x > width && px > width)) continue;
      pen.moveTo(px, (top(parent) + NODE_HEIGHT) * scale - sy);
      pen.lineTo(x, y);
    }
    pen.stroke();
  }

  function drawDots(pen, style, width, height) {
    const image = pen.createImageData(width, height);
    const pixels = new Uint32Array(image.data.buffer);
    // In the edges' grey, which a block of many dots does not make heavy.
    const ink = pixelOf(style.getPropertyValue("--edge"));
    const sx = view.scrollLeft;
    const sy = view.scrollTop - lift;
    const h = Math.max(1, Math.round(NODE_HEIGHT * scale));
    const dot = (i, colour) => {
      const w = Math.max(1, Math.round(nodeWidth(i) * scale));
      // A node partly out of view is cut at the edge, not moved inside.
      const left = Math.round((middle[i] - nodeWidth(i) / 2) * scale - sx);
      const up = Math.round(top(i) * scale - sy);
      const x0 = Math.max(0, left);
      const x1 = Math.min(width, left + w);
      const y0 = Math.max(0, up);
      const y1 = Math.min(height, up + h);
      if (x1 - x0 === 1 && y1 - y0 === 1) pixels[y0 * width + x0] = colour; // most, zoomed far out
      else for (let y = y0; y < y1; y++) pixels.fill(colour, y * width + x0, y * width + x1);
    };
    // The listing runs left to right: only the columns in view are drawn.
    const widest = (11 * CHAR + 2 * PADDING) / 2;
    const x1 = (sx + width) / scale + widest;
    for (let p = firstColumnFrom(sx / scale - widest); p < step; p++) {
      const i = layout.order[p];
      if (middle[i] > x1) break;
      dot(i, ink);
    }
    const litInk = pixelOf(style.getPropertyValue("--lit"));
    for (let at = step - 1; at >= 0; at = parents[at]) dot(at, litInk);
    pen.putImageData(image, 0, 0);
  }

  // The first place in this step's listing whose middle is at x or after.
  function firstColumnFrom(x) {
    let low = 0;
    let high = step;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (middle[layout.order[mid]] < x) low = mid + 1;
      else high = mid;
    }
    return low;
  }

  // A CSS colour "#rrggbb" as one pixel of the canvas (RGBA bytes in memory).
  function pixelOf(colour) {
    const rgb = parseInt(colour.trim().slice(1), 16);
    return (0xff << 24 | (rgb & 0xff) << 16 | (rgb & 0xff00) | rgb >> 16) >>> 0;
  }

  // ---- The report of bst-get-size -----------------------------------------
  // Its lines for step k: the listing, the heading, then for each node
  // from the right a blank line and the node, indented ten a level, with
  // a mark for the children it has; then the size.
  const MARKS = [":", ".", "`", "<"];

  function markOf(i) {
    const hasLeft = left[i] >= 0 && left[i] < step;
    const hasRight = right[i] >= 0 && right[i] < step;
    return MARKS[(hasLeft ? 2 : 0) + (hasRight ? 1 : 0)];
  }

  // A node's line is its indent, then the side it hangs on, its value and its mark.
  const indentOf = (i) => Math.max(0, depth[i] * 10 - 1);

  function diagramTail(i) {
    const prefix = parents[i] < 0 ? "<" : isLeftChild(i) ? "\\" : "/";
    return prefix + values[i] + markOf(i);
  }

  const diagramLine = (i) => " ".repeat(indentOf(i)) + diagramTail(i);

  function listing() {
    let text = "";
    for (let p = 0; p < step; p++) text += values[layout.order[p]] + ", ";
    return text;
  }

  const HEADING = "Printing Tree (Geeks) ****************";

  // The report's length in characters, to choose how to show it.
  function reportLength() {
    let length = 0;
    for (let p = 0; p < step; p++) {
      const i = layout.order[p];
      length += 2 * chars[i] + 2 + Math.max(1, depth[i] * 10) + 3;
    }
    return length + HEADING.length + 20;
  }

  const escape = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");

  function showReport() {
    showAskedAgain();
    const whole = step > 0 && !printing && reportLength() > LONGEST_REPORT;
    $("report").hidden = whole || step === 0;
    $("report-lines").hidden = !whole;
    $("report-note").hidden = !whole;
    if (step === 0) return;
    if (whole) {
      followInReportLines();
      return showReportLines();
    }
    let html = escape(listing()) + "\n" + HEADING + "\n";
    for (let p = step - 1; p >= 0; p--) {
      const i = layout.order[p];
      const mark = i === step - 1 ? ' class="new-line"' : "";
      html += `\n<span data-step="${i}"${mark}>${escape(diagramLine(i))}</span>\n`;
    }
    const report = $("report");
    report.innerHTML = html + `Tree size = ${step}\n`;
    scrollWithin(report, report.querySelector(".new-line"));
    lightLine(pointed, false);
  }

  function showAskedAgain() {
    const before = session.askedAgain.filter(([at]) => step > 0 && at === step - 1);
    const after = session.askedAgain.filter(([at]) => step === count && at === count);
    fillAsked($("asked-before"), before, step ? `then ${values[step - 1]} was read` : "");
    fillAsked($("asked-after"), after, "then the input ended");
  }

  function fillAsked(element, lines, then) {
    element.hidden = lines.length === 0;
    element.textContent = lines.map(([, line, text]) => {
      const where = line ? `line ${line}` : "a line";
      const what = text ? `: ${JSON.stringify(text)}` : "";
      return `${PROMPT}   (${where} passed over${what})`;
    }).join("\n") + (lines.length ? `\n(${then})` : "");
  }

  // ---- A report too long for one block: the lines in view alone ----------
  const reportBox = $("report-lines");
  const sizer = $("report-sizer");
  let charWidth = 0;

  function measureChar() {
    if (charWidth) return charWidth;
    const probe = document.createElement("span");
    probe.textContent = "0".repeat(100);
    probe.style.font = "14px ui-monospace, monospace";
    probe.style.whiteSpace = "pre";
    document.body.append(probe);
    charWidth = probe.getBoundingClientRect().width / 100;
    probe.remove();
    return charWidth;
  }

  let cachedListing = { step: -1, text: "" };

  // Columns from..to of line n of the report, and the node it shows (or
  // -1); a chain's lines are indented by up to 200,000 spaces, so the
  // indent is never built whole.
  function reportLine(n, from, to) {
    if (n === 0) {
      if (cachedListing.step !== step) cachedListing = { step, text: listing() };
      return [cachedListing.text.slice(from, to), -1];
    }
    if (n === 1) return [HEADING.slice(from, to), -1];
    if (n >= 2 + 2 * step) return [`Tree size = ${step}`.slice(from, to), -1];
    if (n % 2 === 0) return ["", -1];
    const i = layout.order[step - 1 - (n - 3) / 2];
    const indent = indentOf(i);
    const rest = diagramTail(i);
    const spaces = " ".repeat(Math.max(0, Math.min(to, indent) - from));
    return [spaces + rest.slice(Math.max(0, from - indent), Math.max(0, to - indent)), i];
  }

  // The line of node i in the long report: where it stands, in pixels.
  function reportLineBox(i) {
    const cw = measureChar();
    const n = 3 + 2 * (step - 1 - placeInStep(i));
    const indent = indentOf(i);
    return { top: n * LINE_HEIGHT, bottom: (n + 1) * LINE_HEIGHT, left: indent * cw,
      right: (indent + diagramTail(i).length) * cw };
  }

  // Brings the new node's line into the long report's view, before its
  // lines are drawn.
  function followInReportLines() {
    const widest = Math.max(cachedListingLength(), layout.maxDepth * 10 + 14);
    sizer.style.height = `${(3 + 2 * step) * LINE_HEIGHT}px`;
    sizer.style.width = `${widest * measureChar()}px`;
    scrollTo(reportBox, reportLineBox(step - 1));
  }

  function showReportLines() {
    const lines = 3 + 2 * step;
    const cw = measureChar();
    const first = Math.max(0, Math.floor(reportBox.scrollTop / LINE_HEIGHT) - 5);
    const last = Math.min(lines, first + Math.ceil(reportBox.clientHeight / LINE_HEIGHT) + 10);
    const col0 = Math.max(0, Math.floor(reportBox.scrollLeft / cw) - 20);
    const col1 = col0 + Math.ceil(reportBox.clientWidth / cw) + 40;
    const shown = [];
    for (let n = first; n < last; n++) {
      const [text, i] = reportLine(n, col0, col1);
      const line = document.createElement("div");
      line.className = "line";
      line.style.top = `${n * LINE_HEIGHT}px`;
      line.style.left = `${col0 * cw}px`;
      line.textContent = text;
      if (i >= 0) line.dataset.step = i;
      if (i === step - 1) line.classList.add("new-line");
      shown.push(line);
    }
    reportBox.replaceChildren(sizer, ...shown);
    $("report-note").textContent = `This step's report has ${plural(lines, "line", "lines")}, ` +
      `about ${Math.round(reportLength() / 1e6 * 10) / 10} MB: only the lines in view are shown ` +
      `(lines ${first + 1} to ${last}).`;
    lightLine(pointed, false);
  }

  function cachedListingLength() {
    let length = 0;
    for (let p = 0; p < step; p++) length += chars[layout.order[p]] + 2;
    return length;
  }

  // ---- A node and its line in the diagram, lit together --------------------
  function point(i) {
    if (i === pointed) return;
    pointed = i;
    for (const [at, node] of shownNodes) node.classList.toggle("pointed", at === i);
    lightLine(i);
  }

  function lightLine(i, scroll = true) {
    for (const line of document.querySelectorAll(".lit-line")) line.classList.remove("lit-line");
    if (i < 0 || i >= step) return;
    const line = document.querySelector(`#report [data-step="${i}"], #report-lines [data-step="${i}"]`);
    if (line) {
      line.classList.add("lit-line");
      if (scroll) scrollWithin(line.closest("pre, #report-lines"), line);
    } else if (scroll && !reportBox.hidden) {
      scrollTo(reportBox, reportLineBox(i));
      showReportLines();
    }
  }

  function placeInStep(i) {
    if (i === step - 1) return layout.newPlace;
    for (let p = 0; p < step; p++) if (layout.order[p] === i) return p;
    return -1;
  }

  // Scrolls a box alone, not the page, to show one of its lines: the
  // text of it, past the spaces that indent it.
  function scrollWithin(container, line) {
    const frame = container.getBoundingClientRect();
    const at = line.getBoundingClientRect();
    const textWidth = line.textContent.trimStart().length * measureChar();
    const left = at.right - frame.left + container.scrollLeft - textWidth;
    const top = at.top - frame.top + container.scrollTop;
    scrollTo(container, { top, bottom: top + at.height, left, right: left + textWidth });
  }

  // Scrolls a box to a place within it given in its content's pixels,
  // where that place is not already in view: to its middle.
  function scrollTo(container, place) {
    const room = LINE_HEIGHT;
    const { scrollLeft, scrollTop, clientWidth, clientHeight } = container;
    if (place.top < scrollTop + room || place.bottom > scrollTop + clientHeight - room) {
      container.scrollTop = (place.top + place.bottom - clientHeight) / 2;
    }
    if (place.left < scrollLeft || place.right > scrollLeft + clientWidth) {
      container.scrollLeft = (place.left + place.right - clientWidth) / 2;
    }
  }

  const nodeOf = (target) => target.closest?.("#drawing .node");
  const lineOf = (target) => target.closest?.("[data-step]");

  // ---- Playing: each comparison lit in turn, then the next step -----------
  let timer = 0;

  function play() {
    const button = $("play");
    if (timer) {
      clearInterval(timer);
      timer = 0;
      button.textContent = "Play";
      button.setAttribute("aria-pressed", "false");
      compared = Infinity;
      show(step);
      return;
    }
    if (step === count) show(0);
    button.textContent = "Pause";
    button.setAttribute("aria-pressed", "true");
    timer = setInterval(tick, Number($("speed").value));
  }

  function tick() {
    const comparisonsLeft = step > 0 && compared < told(comparisons(step - 1)).length;
    if (comparisonsLeft) {
      compared++;
      show(step);
    } else if (step < count) {
      show(step + 1, { compared: 0 });
    } else {
      play();
    }
  }

  // ---- Keys and pointers --------------------------------------------------
  function typingIn(target) {
    return target.matches?.("input:not([type=range]), select, textarea, [contenteditable]");
  }

  function onKey(event) {
    if (event.altKey || event.ctrlKey || event.metaKey || typingIn(event.target)) return;
    const onSlider = event.target === slider;
    const moves = {
      Home: () => show(0),
      End: () => show(count),
      ArrowLeft: onSlider ? null : () => show(step - 1),
      ArrowRight: onSlider ? null : () => show(step + 1),
      "+": () => zoomTo(scale * 1.25),
      "=": () => zoomTo(scale * 1.25),
      "-": () => zoomTo(scale / 1.25),
      n: showNewNode,
    };
    const move = moves[event.key];
    if (!move) return;
    event.preventDefault();
    move();
  }

  function onWheel(event) {
    if (!event.ctrlKey) return;
    event.preventDefault();
    const frame = view.getBoundingClientRect();
    zoomTo(scale * Math.exp(-event.deltaY / 300), event.clientX - frame.left,
      event.clientY - frame.top);
  }

  // Dragging with the mouse pans; two fingers pinch to zoom.
  const pointers = new Map();
  let pinch = null;

  function onPointerDown(event) {
    if (event.pointerType === "mouse" && event.button !== 0) return;
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      pinch = { distance: Math.hypot(a.x - b.x, a.y - b.y), scale };
    }
  }

  function onPointerMove(event) {
    const was = pointers.get(event.pointerId);
    if (!was) return;
    const now = { x: event.clientX, y: event.clientY };
    pointers.set(event.pointerId, now);
    if (pinch && pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      const frame = view.getBoundingClientRect();
      zoomTo(pinch.scale * Math.hypot(a.x - b.x, a.y - b.y) / pinch.distance,
        (a.x + b.x) / 2 - frame.left, (a.y + b.y) / 2 - frame.top);
    } else if (event.pointerType === "mouse") {
      view.scrollLeft -= now.x - was.x;
      view.scrollTop -= now.y - was.y;
    }
  }

  function onPointerUp(event) {
    pointers.delete(event.pointerId);
    if (pointers.size < 2) pinch = null;
  }

  function stepInAddress() {
    const match = /^#step=(\d+)$/.exec(location.hash);
    return match ? Number(match[1]) : null;
  }

  function listen() {
    slider.max = count;
    box.max = count;
    $("of").textContent = `of ${count}`;
    slider.addEventListener("input", () => show(slider.value));
    box.addEventListener("change", () => show(box.value));
    box.addEventListener("keydown", (event) => {
      if (event.key === "Enter") show(box.value);
    });
    $("previous").addEventListener("click", () => show(step - 1));
    $("next").addEventListener("click", () => show(step + 1));
    $("play").addEventListener("click", play);
    $("speed").addEventListener("change", () => {
      if (timer) { play(); play(); }
    });
    $("fit").addEventListener("click", fit);
    $("show-new").addEventListener("click", showNewNode);
    $("zoom-in").addEventListener("click", () => zoomTo(scale * 1.25));
    $("zoom-out").addEventListener("click", () => zoomTo(scale / 1.25));
    document.addEventListener("keydown", onKey);
    view.addEventListener("scroll", renderSoon, { passive: true });
    view.addEventListener("wheel", onWheel, { passive: false });
    view.addEventListener("pointerdown", onPointerDown);
    view.addEventListener("pointermove", onPointerMove);
    view.addEventListener("pointerup", onPointerUp);
    view.addEventListener("pointercancel", onPointerUp);
    reportBox.addEventListener("scroll", () => requestAnimationFrame(showReportLines),
      { passive: true });
    for (const type of ["pointerover", "focusin"]) {
      svg.addEventListener(type, (event) => {
        const node = nodeOf(event.target);
        if (node) point(Number(node.dataset.step));
      });
      $("console").addEventListener(type, (event) => {
        const line = lineOf(event.target);
        if (line) point(Number(line.dataset.step));
      });
    }
    // Leaving a node or a line for what is neither puts the light out.
    for (const [area, find] of [[svg, nodeOf], [$("console"), lineOf]]) {
      area.addEventListener("pointerout", (event) => {
        if (!event.relatedTarget || !find(event.relatedTarget)) point(-1);
      });
    }
    window.addEventListener("resize", () => { sizeView(); renderSoon(); });
    window.addEventListener("hashchange", () => {
      const asked = stepInAddress();
      if (asked !== null) show(asked, { follow: true });
    });
    window.addEventListener("beforeprint", () => { printing = true; printView(); });
    window.addEventListener("afterprint", () => { printing = false; fit(); follow(); showReport(); });
  }

  // On paper, the whole tree of the step shown, as wide as the page.
  function printView() {
    scale = Math.min(1, 700 / layout.width);
    sizePlane();
    render();
    showReport();
  }

  // The view is as tall as the session's tallest tree at its own size,
  // so that a small tree leaves no empty box and the page below stays put
  // from step to step; at most the window below the controls (on a
  // phone, most of the window), at least a few rows.
  const SCROLLBAR = 18;
  const LOWEST_VIEW = 160;

  function sizeView() {
    const above = view.getBoundingClientRect().top + window.scrollY;
    const phone = matchMedia("(max-width: 40rem)").matches;
    const most = phone ? 0.6 * innerHeight : innerHeight - above - 12;
    const tallest = 2 * MARGIN + NODE_HEIGHT + deepest * ROW + SCROLLBAR + 2;
    view.style.height = `${Math.max(LOWEST_VIEW, Math.min(most, tallest))}px`;
  }

  function start() {
    const sentence = count
      ? `, one value at a time: ${plural(count, "value", "values")}.`
      : ": it holds no integer, so the tree stays empty.";
    $("about").lastChild.textContent = sentence;
    $("page").hidden = false;
    listen();
    const opening = stepInAddress() ?? session.openAt ?? count;
    show(opening, { quiet: stepInAddress() === null });
    // The view is sized and fitted once the words above it are in place.
    sizeView();
    show(step, { fit: true, follow: true });
  }

  start();
})();
