import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { HostError, deliverChannelMessage } from "./host";
import { initialPageState, pageStore } from "./store";
import { type FakeHost, installFakeHost, removeFakeHost } from "./testing/fakeHost";
import type { UpdateOffer } from "./records";
import { installUpdate, progressTracker, startUpdateFlow, updatingText } from "./updates";

type Event = Parameters<ReturnType<typeof progressTracker>>[0];

const started = (contentLength?: number | null): Event => ({ event: "Started", data: { contentLength } });
const chunk = (chunkLength: number): Event => ({ event: "Progress", data: { chunkLength } });
const finished: Event = { event: "Finished" };

describe("install progress", () => {
  it.each([
    ["a known size", [started(200), chunk(1), chunk(98), chunk(101), finished], [0, 1, 50, 100, 100]],
    ["no size", [started(null), chunk(10), chunk(10), finished], [null, null, null, 100]],
    ["an absent size", [started(), chunk(10), finished], [null, null, 100]],
    ["chunks beyond the size", [started(100), chunk(80), chunk(80), finished], [0, 80, 100, 100]],
    ["half a percent rounded upward", [started(200), chunk(1)], [0, 1]],
    ["2.5 percent rounded upward", [started(40), chunk(1)], [0, 3]],
  ])("with %s", (_case, events, reported) => {
    const seen: (number | null)[] = [];
    const track = progressTracker((p) => seen.push(p));
    events.forEach(track);
    expect(seen).toEqual(reported);
  });
});

describe("updatingText", () => {
  const offer = { rid: 1, version: "0.3.0", notes: null } satisfies UpdateOffer;
  it.each([
    [offer, 0, "Updating to v0.3.0… 0%"],
    [offer, 57, "Updating to v0.3.0… 57%"],
    [offer, null, "Updating to v0.3.0…"],
    [null, null, "Updating…"],
    [{ ...offer, version: "" }, 100, "Updating… 100%"],
  ])("%#: %s", (update, progress, text) => {
    expect(updatingText(update, progress)).toBe(text);
  });
});

describe("update flow", () => {
  let host: FakeHost;
  let stop: () => void;
  let download: { resolve(): void; reject(e: unknown): void; channel: number } | null;

  beforeEach(() => {
    vi.useFakeTimers();
    pageStore.set(initialPageState());
    download = null;
    host = installFakeHost({
      ops: {
        check_for_update: { rid: 3, currentVersion: "0.2.0", version: "0.3.0", date: null, body: "Faster.\nSmaller.", rawJson: {} },
        download_and_install_update: (args: any) =>
          new Promise<void>((resolve, reject) => {
            download = { resolve, reject, channel: args.onEvent.toJSON().__channel };
          }),
        restart_app: () => new Promise(() => {}),
      },
    });
    stop = () => {};
  });

  afterEach(() => {
    stop();
    removeFakeHost();
    vi.useRealTimers();
  });

  it("installs an update found at start at once, showing progress, then restarts", async () => {
    stop = startUpdateFlow();
    await vi.advanceTimersByTimeAsync(0);
    expect(pageStore.get()).toMatchObject({ updating: true, updateProgress: 0, updateOffer: { version: "0.3.0", notes: "Faster.\nSmaller." } });
    expect(host.calls.find((c) => c.cmd === "download_and_install_update")?.args.rid).toBe(3);

    deliverChannelMessage(download!.channel, started(1000));
    deliverChannelMessage(download!.channel, chunk(400));
    expect(pageStore.get().updateProgress).toBe(40);
    deliverChannelMessage(download!.channel, chunk(600));
    deliverChannelMessage(download!.channel, finished);
    expect(host.names()).not.toContain("restart_app");
    download!.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.names().at(-1)).toBe("restart_app");
    expect(pageStore.get()).toMatchObject({ updating: true, updateProgress: 100, errorBanner: null });
  });

  it("shows 'Update failed' when the install fails and offers it again from the menu", async () => {
    stop = startUpdateFlow();
    await vi.advanceTimersByTimeAsync(0);
    download!.reject(new HostError("The signature verification failed"));
    await vi.advanceTimersByTimeAsync(0);
    expect(pageStore.get()).toMatchObject({ updating: false, errorBanner: "Update failed", updateOffer: { version: "0.3.0" } });

    void installUpdate();
    void installUpdate(); // a second press while installing does nothing
    await vi.advanceTimersByTimeAsync(0);
    expect(pageStore.get()).toMatchObject({ updating: true, updateProgress: 0 });
    expect(host.names().filter((n) => n === "download_and_install_update")).toHaveLength(2);
  });

  it("starts quietly without an update server and offers what the 6-hourly check finds", async () => {
    host.ops.check_for_update = () => {
      throw new HostError("Could not fetch a valid release JSON from the remote");
    };
    stop = startUpdateFlow();
    await vi.advanceTimersByTimeAsync(0);
    expect(pageStore.get()).toMatchObject({ updating: false, updateOffer: null, errorBanner: null });

    host.ops.check_for_update = { rid: 4, version: "0.4.0", body: null };
    await vi.advanceTimersByTimeAsync(6 * 3600 * 1000 - 1);
    expect(pageStore.get().updateOffer).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(pageStore.get()).toMatchObject({ updating: false, updateOffer: { version: "0.4.0", notes: null } });
    expect(host.names()).not.toContain("download_and_install_update");

    host.ops.check_for_update = null;
    await vi.advanceTimersByTimeAsync(6 * 3600 * 1000);
    expect(pageStore.get().updateOffer).toBeNull();
  });

  it("closes the host's record of an offer a later check replaces", async () => {
    host.ops.check_for_update = null;
    host.ops.resource_close = null;
    stop = startUpdateFlow();
    await vi.advanceTimersByTimeAsync(0);
    const closed = () => host.calls.filter((c) => c.cmd === "resource_close").map((c) => c.args.rid);

    for (const [rid, version] of [[4, "0.4.0"], [5, "0.4.0"], [6, "0.5.0"]] as const) {
      host.ops.check_for_update = { rid, version, body: null };
      await vi.advanceTimersByTimeAsync(6 * 3600 * 1000);
      expect(pageStore.get().updateOffer?.version).toBe(version);
    }
    expect(closed()).toEqual([4, 5]);
    host.ops.check_for_update = null;
    await vi.advanceTimersByTimeAsync(6 * 3600 * 1000);
    expect(closed()).toEqual([4, 5, 6]);
  });
});
