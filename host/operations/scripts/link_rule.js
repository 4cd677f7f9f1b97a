// Links that would open a new window (target "_blank", or Ctrl or Shift held)
// open in the desktop's default handler instead, for web, mail and telephone
// addresses. Runs after the page's own click handlers and respects theirs.
(function () {
  "use strict";
  const bridge = window.__NEBULARK__;
  if (!bridge || typeof bridge.invoke !== "function") return;
  const invoke = bridge.invoke;
  const SCHEMES = new Set(["http:", "https:", "mailto:", "tel:"]);

  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const link = start && start.closest("a[href]");
    if (!link || typeof link.href !== "string") return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!SCHEMES.has(url.protocol)) return;
    event.preventDefault();
    invoke("open_url", { url: link.href }).catch(() => {});
  });
})();
