import { act, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { WEBSITE_URL, pageStore, toggleAutostart, usePageState } from "../core";
import { LoginView } from "./LoginView";
import { MenuPanel } from "./MenuPanel";
import { bodyOf, renderView } from "./testing";

// The menu as App wires its launch-at-login switch.
function WiredMenu(props: { update?: { version: string; notes: string | null } }) {
  const page = usePageState();
  return (
    <MenuPanel
      update={props.update ?? null}
      updating={false}
      updateProgress={null}
      onInstallUpdate={() => pageStore.set({ errorBanner: "installing" })}
      autoStart={page.launchAtLogin}
      onToggleAutostart={toggleAutostart}
      onRefresh={() => pageStore.set({ errorBanner: "refreshed" })}
      onLogout={() => pageStore.set({ errorBanner: "logged out" })}
    />
  );
}

describe("menu panel", () => {
  it("shows the update card with two-line notes and installs", async () => {
    const { user } = await renderView(<WiredMenu update={{ version: "0.3.0", notes: "Faster bar\nNew  chime" }} />);
    const card = document.querySelector(".update-card")!;
    expect(card.querySelector(".small")!.textContent).toBe("Update 0.3.0 available");
    expect(card.querySelector("b")!.textContent).toBe("0.3.0");
    const notes = card.querySelector(".muted.tiny") as HTMLElement;
    expect(notes.textContent).toBe("Faster bar\nNew  chime");
    expect(notes.style.whiteSpace).toBe("pre-wrap");
    await user.click(screen.getByRole("button", { name: "Install & restart" }));
    expect(pageStore.get().errorBanner).toBe("installing");
  });

  it("shows only the checkbox line and the footer without an offer", async () => {
    const { user } = await renderView(<WiredMenu />);
    expect(document.querySelector(".update-card")).toBeNull();
    expect([...document.querySelectorAll(".panel > *")].map((e) => e.className)).toEqual(["autostart muted small", "dash-foot"]);
    await user.click(screen.getByRole("button", { name: "Refresh" }));
    expect(pageStore.get().errorBanner).toBe("refreshed");
    await user.click(screen.getByRole("button", { name: "Log out" }));
    expect(pageStore.get().errorBanner).toBe("logged out");
  });

  it.each([
    ["host agrees", true, true],
    ["host refuses", false, false],
  ])("launch at login: %s", async (_n, works, ticked) => {
    const { user, host } = await renderView(<WiredMenu />, {
      ops: {
        autostart_enable: () => {
          if (!works) throw new Error("refused");
          return null;
        },
        autostart_is_enabled: works,
      },
    });
    const box = screen.getByRole("checkbox", { name: "Launch on system startup" }) as HTMLInputElement;
    await user.click(box);
    expect(host.names()).toContain("autostart_enable");
    expect(box.checked).toBe(ticked);
  });
});

describe("launch at login, pressed faster than the host answers", () => {
  /** Host operations that answer only when released, in order. */
  function slowHost(initially: boolean) {
    const host = { enabled: initially, waiting: [] as (() => void)[], fail: false };
    const held = (to: boolean) => () =>
      new Promise((resolve, reject) =>
        host.waiting.push(() => {
          if (host.fail) return reject(new Error("refused"));
          host.enabled = to;
          resolve(null);
        }),
      );
    const ops = { autostart_enable: held(true), autostart_disable: held(false), autostart_is_enabled: () => host.enabled };
    const answerAll = () =>
      act(async () => {
        for (let i = 0; i < 20; i++) {
          host.waiting.shift()?.();
          await new Promise((r) => setTimeout(r, 0));
        }
      });
    return { host, ops, answerAll };
  }

  it("shows each press at once and ends in the state the last press asked for", async () => {
    const slow = slowHost(false);
    const { user, host } = await renderView(<WiredMenu />, { ops: slow.ops });
    const box = screen.getByRole("checkbox", { name: "Launch on system startup" }) as HTMLInputElement;
    await user.click(box);
    expect(box.checked).toBe(true);
    await user.click(box);
    expect(box.checked).toBe(false);
    await user.click(box);
    expect(box.checked).toBe(true);
    await slow.answerAll();
    expect(host.names().filter((n) => n.startsWith("autostart_") && n !== "autostart_is_enabled")).toEqual(["autostart_enable", "autostart_disable", "autostart_enable"]);
    expect([slow.host.enabled, box.checked]).toEqual([true, true]);
  });

  it("shows the host's state again when switching fails", async () => {
    const slow = slowHost(true);
    const { user } = await renderView(<WiredMenu />, { ops: slow.ops, page: { launchAtLogin: true } });
    const box = screen.getByRole("checkbox", { name: "Launch on system startup" }) as HTMLInputElement;
    slow.host.fail = true;
    await user.click(box);
    expect(box.checked).toBe(false);
    await slow.answerAll();
    expect(box.checked).toBe(true);
  });
});

describe("login view", () => {
  const login = () => renderView(<LoginView onDone={() => pageStore.set({ session: true })} />, { token: false, routes: {} });

  it("focuses the e-mail field and enables Sign in only with both fields filled as typed", async () => {
    const { user } = await login();
    const email = screen.getByPlaceholderText("Email");
    expect(document.activeElement).toBe(email);
    const signIn = screen.getByRole("button", { name: "Sign in" }) as HTMLButtonElement;
    expect(signIn.disabled).toBe(true);
    await user.type(email, "a@b.c");
    expect(signIn.disabled).toBe(true);
    await user.type(screen.getByPlaceholderText("Companion Code"), "   ");
    expect(signIn.disabled).toBe(false);
  });

  it("sends trimmed fields, shows the refusal and keeps the typed text", async () => {
    const { user, host } = await login();
    host.routes["POST /desktop/login"] = { status: 422, json: { message: ["code must not be empty", "code is invalid"] } };
    await user.type(screen.getByPlaceholderText("Email"), "  pilot@nebulark.example ");
    await user.type(screen.getByPlaceholderText("Companion Code"), "  {Enter}");
    expect((await screen.findByRole("alert")).textContent).toBe("code must not be empty, code is invalid");
    expect(bodyOf(host.requests[0])).toEqual({ email: "pilot@nebulark.example", code: "" });
    expect((screen.getByPlaceholderText("Email") as HTMLInputElement).value).toBe("  pilot@nebulark.example ");
    expect(pageStore.get().session).toBe(false);
  });

  it("signs in, busy while the request runs", async () => {
    const { user, host } = await login();
    let release: () => void = () => {};
    host.routes["POST /desktop/login"] = () => new Promise((r) => (release = () => r({ json: { token: "tok" } })));
    await user.type(screen.getByPlaceholderText("Email"), "pilot@nebulark.example");
    await user.type(screen.getByPlaceholderText("Companion Code"), "abc-DEF");
    await user.click(screen.getByRole("button", { name: "Sign in" }));
    expect((screen.getByRole("button", { name: "Connecting…" }) as HTMLButtonElement).disabled).toBe(true);
    release();
    await screen.findByRole("button", { name: "Sign in" });
    expect(pageStore.get().session).toBe(true);
    expect(bodyOf(host.requests[0])).toEqual({ email: "pilot@nebulark.example", code: "abc-DEF" });
  });

  it("opens the settings page of the game web site for a code", async () => {
    const { user, host } = await login();
    await user.click(screen.getByRole("button", { name: "Get your Companion Code" }));
    expect(host.calls.find((c) => c.cmd === "open_url")!.args).toEqual({ url: `${WEBSITE_URL}/settings` });
  });
});
