// Hands our own page the bridge global: the per-run key (not enumerable, so a
// serialised copy of the object does not carry it), the window label and a
// call helper for the other injected scripts. Runs first, at document start.
(function (key, label, origin) {
  "use strict";
  if (window.top !== window || location.protocol + "//" + location.host !== origin) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.nebulark;
  const post = handler ? handler.postMessage.bind(handler) : null;

  function invoke(cmd, args) {
    if (!post) return Promise.reject(new Error("host bridge unavailable"));
    return post(JSON.stringify({ cmd: cmd, args: args || {}, key: key })).then(function (raw) {
      const answer = typeof raw === "string" ? JSON.parse(raw) : raw;
      if (answer && typeof answer === "object" && "err" in answer) throw new Error(String(answer.err));
      return answer && answer.ok !== undefined ? answer.ok : null;
    });
  }

  const bridge = {};
  Object.defineProperty(bridge, "key", { value: key, enumerable: false });
  Object.defineProperty(bridge, "label", { value: label, enumerable: true });
  Object.defineProperty(bridge, "invoke", { value: invoke, enumerable: false });
  Object.defineProperty(window, "__NEBULARK__", {
    value: bridge,
    enumerable: false,
    configurable: false,
    writable: false,
  });
})
