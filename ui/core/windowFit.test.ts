import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { initPage } from "./page";
import { initialPageState, pageStore } from "./store";
import { type FakeHost, installFakeHost, removeFakeHost } from "./testing/fakeHost";
import { observeWindowFit, setWantedWidth } from "./windowFit";

// The web view's size observer, driven by the test.
class FakeResizeObserver {
  static current: FakeResizeObserver | null = null;
  observed: Element[] = [];
  disconnected = false;
  constructor(readonly callback: () => void) {
    FakeResizeObserver.current = this;
  }
  observe(element: Element) {
    this.observed.push(element);
  }
  disconnect() {
    this.disconnected = true;
  }
}

let host: FakeHost;

beforeEach(() => {
  host = installFakeHost();
  pageStore.set(initialPageState());
  (globalThis as any).ResizeObserver = FakeResizeObserver;
});

afterEach(() => {
  setWantedWidth(null);
  removeFakeHost();
  delete (globalThis as any).ResizeObserver;
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
// Two animation frames: the first frame drawn, and the next one begun.
const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const fittedHeights = () =>
  host.calls.filter((c) => c.cmd === "set_window_size").map((c) => c.args.value.Logical.height);

describe("window fit", () => {
  it("fits once the first frame is drawn and again only when the height changes", async () => {
    const element = document.createElement("main");
    let height = 212.2;
    element.getBoundingClientRect = () => ({ height }) as DOMRect;
    const stop = observeWindowFit(element);
    const observer = FakeResizeObserver.current!;
    expect(observer.observed).toEqual([element]);
    observer.callback(); // the observer's first report comes with the first frame
    await flush();
    expect(fittedHeights()).toEqual([]);

    await frames();
    observer.callback(); // same height
    height = 40;
    observer.callback();
    stop();
    await flush();
    expect(fittedHeights()).toEqual([213, 40]);
    expect(observer.disconnected).toBe(true);
  });

  it("does not fit a page that is gone before its first frame", async () => {
    const element = document.createElement("main");
    element.getBoundingClientRect = () => ({ height: 212.2 }) as DOMRect;
    observeWindowFit(element)();
    await frames();
    await flush();
    expect(fittedHeights()).toEqual([]);
  });
});

describe("window width", () => {
  const sizes = () =>
    host.calls.filter((c) => c.cmd === "set_window_size").map((c) => `${c.args.value.Logical.width}x${c.args.value.Logical.height}`);

  it("follows the width the bar asks for at once, rounded up and never under 400, and returns to 400", async () => {
    const element = document.createElement("main");
    element.getBoundingClientRect = () => ({ height: 40 }) as DOMRect;
    const stop = observeWindowFit(element);
    await frames();
    setWantedWidth(452.3);
    setWantedWidth(452.9); // the same window width: nothing sent
    setWantedWidth(380);
    setWantedWidth(null);
    stop();
    setWantedWidth(500); // no longer watched
    await flush();
    expect(sizes()).toEqual(["400x40", "453x40", "400x40", "400x40"]);
  });
});

describe("page room", () => {
  const setWindow = (availHeight: number, innerWidth: number, outerWidth: number) => {
    Object.defineProperty(window.screen, "availHeight", { value: availHeight, configurable: true });
    Object.defineProperty(window, "innerWidth", { value: innerWidth, configurable: true });
    Object.defineProperty(window, "outerWidth", { value: outerWidth, configurable: true });
  };
  const room = () => document.documentElement.style.getPropertyValue("--page-room");

  it.each([
    ["text at its usual size", 800, 400, 400, "800px"],
    ["text at twice its size", 800, 400, 800, "400px"],
    ["text at 1.5 times", 1000, 400, 600, "666px"],
  ])("with %s is the work area in page pixels", (_case, avail, inner, outer, expected) => {
    setWindow(avail, inner, outer);
    const element = document.createElement("main");
    element.getBoundingClientRect = () => ({ height: 40 }) as DOMRect;
    const stop = observeWindowFit(element);
    expect(room()).toBe(expected);
    stop();
  });

  it("follows a resize of the window and is dropped when unknown", () => {
    setWindow(800, 400, 400);
    const element = document.createElement("main");
    element.getBoundingClientRect = () => ({ height: 40 }) as DOMRect;
    const stop = observeWindowFit(element);
    setWindow(800, 400, 500);
    window.dispatchEvent(new Event("resize"));
    expect(room()).toBe("640px");
    setWindow(800, 0, 0);
    window.dispatchEvent(new Event("resize"));
    expect(room()).toBe("");
    stop();
  });
});

describe("page start", () => {
  it.each([
    ["a token in the credential store", true, { read_device_token: "tok" }, null],
    ["no token", false, { read_device_token: null }, null],
    ["an old token in local storage", true, {}, "old"],
  ])("with %s sets the session flag to %s", async (_case, session, ops, legacy) => {
    Object.assign(host.ops, ops);
    window.localStorage.clear();
    if (legacy) window.localStorage.setItem("nebulark.deviceToken", legacy);
    await initPage();
    expect(pageStore.get().session).toBe(session);
  });
});
