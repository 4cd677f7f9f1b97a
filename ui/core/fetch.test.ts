import { afterEach, describe, expect, it } from "vitest";

import { hostFetch } from "./fetch";
import { HostError, setHostTransport } from "./host";

interface Call {
  cmd: string;
  args: Record<string, any>;
}

// Stands in for the host's HTTP service: one request handle 7, one body
// handle 9 whose pieces are served from `pieces` one read at a time.
function fakeHost(options: {
  status?: number;
  statusText?: string;
  headers?: [string, string][];
  pieces?: number[][];
  send?: () => Promise<unknown>;
  readError?: string;
}) {
  const calls: Call[] = [];
  const pieces = [...(options.pieces ?? [])];
  setHostTransport(async (cmd, args) => {
    calls.push({ cmd, args });
    switch (cmd) {
      case "http_fetch_start":
        return 7;
      case "http_fetch_send":
        if (options.send) return options.send();
        return {
          status: options.status ?? 200,
          statusText: options.statusText ?? "OK",
          url: "http://127.0.0.1:1/final",
          headers: options.headers ?? [],
          rid: 9,
        };
      case "http_fetch_read_body":
        if (options.readError) throw new HostError(options.readError);
        return pieces.length ? [...pieces.shift()!, 0] : [1];
      default:
        return null;
    }
  });
  return { calls, names: () => calls.map((c) => c.cmd) };
}

afterEach(() => setHostTransport(null));

describe("request record", () => {
  it("sends method, normalised url, lower-case headers, body bytes and the host options", async () => {
    const host = fakeHost({});
    await hostFetch("http://127.0.0.1:1/a/../b?x=1", {
      method: "post",
      headers: { Authorization: "Bearer t", "X-Custom": "1" },
      body: "hi",
      maxRedirections: 0,
      connectTimeout: 500,
    });
    const config = host.calls[0].args.clientConfig;
    expect(config).toMatchObject({
      method: "POST",
      url: "http://127.0.0.1:1/b?x=1",
      data: [104, 105],
      maxRedirections: 0,
      connectTimeout: 500,
    });
    // init headers first, then what the request object added (content type of a text body)
    expect(config.headers).toEqual([
      ["authorization", "Bearer t"],
      ["x-custom", "1"],
      ["content-type", "text/plain;charset=UTF-8"],
    ]);
  });

  it("sends null data for a request without a body", async () => {
    const host = fakeHost({});
    await hostFetch(new URL("http://127.0.0.1:1/"));
    expect(host.calls[0].args.clientConfig).toMatchObject({ method: "GET", data: null });
  });
});

describe("response", () => {
  it("streams pieces one read at a time without marker bytes and ends at the single byte 1", async () => {
    const host = fakeHost({
      status: 201,
      statusText: "Created",
      headers: [
        ["content-type", "application/json"],
        ["set-cookie", "a=1"],
      ],
      pieces: [[123, 34], [], [125]],
    });
    const response = await hostFetch("http://127.0.0.1:1/");
    expect(response.status).toBe(201);
    expect(response.statusText).toBe("Created");
    expect(response.url).toBe("http://127.0.0.1:1/final");
    expect(response.headers.get("set-cookie")).toBe("a=1");
    expect(response.clone().url).toBe("http://127.0.0.1:1/final");
    expect(host.names()).not.toContain("http_fetch_read_body"); // nothing pulled before a read

    const reader = response.body!.getReader();
    expect(Array.from((await reader.read()).value!)).toEqual([123, 34]);
    expect(host.names().filter((n) => n === "http_fetch_read_body")).toHaveLength(1);
    expect(Array.from((await reader.read()).value!)).toEqual([]);
    expect(Array.from((await reader.read()).value!)).toEqual([125]);
    expect((await reader.read()).done).toBe(true);
    expect(host.names()).not.toContain("http_fetch_cancel_body");
  });

  it.each([101, 103, 204, 205, 304])("status %i has no body", async (status) => {
    const host = fakeHost({ status, statusText: "" });
    const response = await hostFetch("http://127.0.0.1:1/");
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
    expect(host.names()).not.toContain("http_fetch_read_body");
  });

  it("reads an empty body as empty text and a 500 as a normal response", async () => {
    fakeHost({ status: 500, statusText: "Internal Server Error" });
    const response = await hostFetch("http://127.0.0.1:1/");
    expect(response.ok).toBe(false);
    expect(await response.text()).toBe("");
  });

  it("errors the stream with the host's text and cancels the body on a read failure", async () => {
    const host = fakeHost({ readError: "connection reset" });
    const response = await hostFetch("http://127.0.0.1:1/");
    await expect(response.text()).rejects.toThrow("connection reset");
    expect(host.calls.at(-1)).toEqual({ cmd: "http_fetch_cancel_body", args: { rid: 9 } });
  });

  it("cancels the body when the reader cancels", async () => {
    const host = fakeHost({ pieces: [[1], [2]] });
    const reader = (await hostFetch("http://127.0.0.1:1/")).body!.getReader();
    await reader.read();
    await reader.cancel();
    expect(host.calls.at(-1)).toEqual({ cmd: "http_fetch_cancel_body", args: { rid: 9 } });
  });
});

describe("abort", () => {
  it("fails before the host is involved when already aborted", async () => {
    const host = fakeHost({});
    const controller = new AbortController();
    controller.abort();
    await expect(hostFetch("http://127.0.0.1:1/", { signal: controller.signal })).rejects.toThrow(
      "Request cancelled",
    );
    expect(host.calls).toEqual([]);
  });

  it("cancels the request handle when aborted while the send waits", async () => {
    const controller = new AbortController();
    let failSend: (e: Error) => void = () => {};
    const host = fakeHost({ send: () => new Promise((_, reject) => (failSend = reject)) });
    const pending = hostFetch("http://127.0.0.1:1/", { signal: controller.signal });
    await new Promise((r) => setTimeout(r, 0));
    controller.abort();
    expect(host.calls.at(-1)).toEqual({ cmd: "http_fetch_cancel", args: { rid: 7 } });
    failSend(new HostError("Request canceled"));
    await expect(pending).rejects.toThrow("Request canceled");
  });

  it("errors the body stream and cancels the body on an abort after the head", async () => {
    const controller = new AbortController();
    const host = fakeHost({ pieces: [[1], [2]] });
    const response = await hostFetch("http://127.0.0.1:1/", { signal: controller.signal });
    const reader = response.body!.getReader();
    await reader.read();
    controller.abort();
    await expect(reader.read()).rejects.toThrow("Request cancelled");
    expect(host.calls.at(-1)).toEqual({ cmd: "http_fetch_cancel_body", args: { rid: 9 } });
  });
});
