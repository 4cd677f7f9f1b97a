// Keyboard need: tells the host whether the page shows a field to type into
// (the sign-in form, a panel with a text field), so that on desktops where the
// bar asks for the keyboard (layer-shell) it takes it only then and never
// keeps typing from other windows otherwise. Only changes are reported.
(function () {
  "use strict";
  const bridge = window.__NEBULARK__;
  if (!bridge || typeof bridge.invoke !== "function") return;
  const invoke = bridge.invoke;

  const TEXT_FIELDS =
    "textarea, [contenteditable]:not([contenteditable='false']), " +
    "input:not([type=checkbox]):not([type=radio]):not([type=button]):not([type=submit])" +
    ":not([type=reset]):not([type=range]):not([type=color]):not([type=file]):not([type=hidden])" +
    ":not([type=image])";

  let reported = false;
  function check() {
    const wanted = document.querySelector(TEXT_FIELDS) !== null;
    if (wanted === reported) return;
    reported = wanted;
    invoke("set_keyboard_wanted", { value: wanted }).catch(() => {});
  }

  // Text changes leave the set of elements alone, so only element changes are watched.
  const observer = new MutationObserver(check);
  function start() {
    observer.observe(document.documentElement, { childList: true, subtree: true });
    check();
  }
  if (document.documentElement) start();
  else document.addEventListener("readystatechange", start, { once: true });
})();
