"use strict";
// Placeholder until the stepping page lands: shows how many values the session holds.
(() => {
  const session = JSON.parse(document.getElementById("session").textContent);
  document.getElementById("page").textContent = session.values.length + " values";
})();
