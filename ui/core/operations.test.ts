// The page knows the host's operations by the host's own names: a call or a
// faked operation under any other name must not compile (`npm run build`
// type-checks the tests), so the lines marked below are errors on purpose.
import { afterEach, describe, expect, it } from "vitest";
import { invoke } from "./host";
import { installFakeHost, removeFakeHost } from "./testing/fakeHost";

afterEach(removeFakeHost);

describe("host operation names", () => {
  it("are the host's, for calls and for the fake host alike", async () => {
    // @ts-expect-error the host has no operation of this name
    installFakeHost({ ops: { minimize_window: null } });
    const host = installFakeHost({ ops: { hide_window: "hidden" } });
    // @ts-expect-error nor of this one
    host.ops.hide_windw = null;
    // @ts-expect-error and a call is checked the same way
    await invoke("hide_windw").catch(() => {});
    expect(await invoke("hide_window")).toBe("hidden");
  });
});
