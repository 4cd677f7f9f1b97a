// Drag regions: elements marked with data-nb-drag-region move the window when
// pressed and dragged, and maximize or restore it on a double click.
//   "" or "true"  a drag region for presses directly on the element
//   "deep"        the element and everything inside it
//   "false"       never, for the element and the elements around it
// Walking out from the pressed element, the first element that decides wins;
// clickable elements without the marker decide "no".
(function () {
  "use strict";
  const bridge = window.__NEBULARK__;
  if (!bridge || typeof bridge.invoke !== "function") return;
  const invoke = bridge.invoke;

  const ATTRIBUTE = "data-nb-drag-region";
  const CLICKABLE_TAGS = new Set(["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"]);
  const CLICKABLE_ROLES = new Set(["button", "link", "menuitem", "tab", "checkbox", "radio", "switch", "option"]);

  function clickable(el) {
    if (CLICKABLE_TAGS.has(el.tagName.toUpperCase())) return true;
    if (el.isContentEditable) return true;
    if (el.hasAttribute("tabindex") && el.tabIndex !== -1) return true;
    const role = el.getAttribute("role");
    return role !== null && CLICKABLE_ROLES.has(role.trim().toLowerCase());
  }

  function isDragRegion(target) {
    for (let el = target; el && el.nodeType === Node.ELEMENT_NODE; el = el.parentElement) {
      if (!el.hasAttribute(ATTRIBUTE)) {
        if (clickable(el)) return false;
        continue;
      }
      const value = el.getAttribute(ATTRIBUTE);
      if (value === "deep") return true;
      if (value === "" || value === "true") return el === target;
      return false;
    }
    return false;
  }

  // A press on a drag region waits for the pointer to move before the window
  // move starts: a window-manager move begun at the press itself takes the
  // pointer away from the page and can swallow the presses of a double click.
  let dragFrom = null;
  // Where the second press of a double click on a drag region happened; the
  // toggle waits for its release at the same spot.
  let secondPress = null;

  window.addEventListener(
    "mousedown",
    (event) => {
      dragFrom = null;
      if (event.button !== 0 || !isDragRegion(event.target)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.detail === 2) {
        secondPress = { x: event.screenX, y: event.screenY };
        return;
      }
      secondPress = null;
      if (event.detail <= 1) dragFrom = { x: event.screenX, y: event.screenY };
    },
    true,
  );

  window.addEventListener(
    "mousemove",
    (event) => {
      if (dragFrom === null) return;
      if ((event.buttons & 1) === 0) {
        dragFrom = null;
        return;
      }
      if (event.screenX === dragFrom.x && event.screenY === dragFrom.y) return;
      dragFrom = null;
      invoke("start_window_drag").catch(() => {});
    },
    true,
  );

  window.addEventListener(
    "mouseup",
    (event) => {
      if (event.button !== 0) return;
      dragFrom = null;
      if (secondPress === null) return;
      const press = secondPress;
      secondPress = null;
      if (event.screenX === press.x && event.screenY === press.y) {
        invoke("toggle_window_maximize").catch(() => {});
      }
    },
    true,
  );
})();
