// The page's Notification global, backed by the host's notification
// operations. Installed before the page's own scripts run.
(function () {
  "use strict";
  const bridge = window.__NEBULARK__;
  if (!bridge || typeof bridge.invoke !== "function") return;
  const invoke = bridge.invoke;

  let permission = "default";
  const fromGranted = (granted) => (granted === true ? "granted" : granted === false ? "denied" : "default");
  const fromState = (state) => (state === "prompt" || state === "prompt-with-rationale" ? "default" : state);

  class Notification {
    constructor(title, options) {
      let opts = options || {};
      if (Object.isFrozen(opts)) opts = Object.assign({}, opts);
      opts.title = title;
      Object.freeze(opts);
      Object.defineProperty(this, "title", { value: opts.title, enumerable: true });
      Object.defineProperty(this, "body", { value: opts.body === undefined ? "" : opts.body, enumerable: true });
      invoke("show_notification", { options: opts }).catch(() => {});
    }

    static requestPermission() {
      return invoke("request_notification_permission").then((state) => {
        permission = fromState(state);
        return state;
      });
    }
  }
  Object.defineProperty(Notification, "permission", {
    enumerable: true,
    configurable: false,
    get: () => permission,
    set: () => {
      throw new Error("Readonly property");
    },
  });
  Object.defineProperty(window, "Notification", {
    value: Notification,
    writable: true,
    configurable: true,
    enumerable: false,
  });

  invoke("is_notification_permission_granted").then(
    (granted) => {
      permission = fromGranted(granted);
    },
    () => {},
  );
})();
