// The sign-in screen: e-mail and Companion Code, and a way to get a code.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { loginAction, openExternal, WEBSITE_URL } from "../core";
import { MiniBar } from "./MiniBar";
import { ErrorBox } from "./Notes";

export function LoginView({ onDone }: { onDone: () => void }) {
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const emailInput = useRef<HTMLInputElement>(null);

  useEffect(() => emailInput.current?.focus(), []);

  const canSubmit = !busy && email !== "" && code !== "";

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (!canSubmit) return;
    setBusy(true);
    setError(null);
    // The action trims both fields; the button rule looks at them as typed.
    const failure = await loginAction(email, code);
    setBusy(false);
    if (failure === null) onDone();
    else setError(failure);
  }

  return (
    <>
      <MiniBar />
      <div className="login-body">
        <h1 className="brand">NEBULARK</h1>
        <p className="muted sub">Companion</p>
        <form className="login-form" onSubmit={submit}>
          <input
            ref={emailInput}
            // A text field, so that what is typed reaches the action unchanged;
            // an email field would trim it behind the button rule's back.
            type="text"
            inputMode="email"
            placeholder="Email"
            aria-label="Email"
            autoComplete="username"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
          <input
            type="text"
            placeholder="Companion Code"
            aria-label="Companion Code"
            autoCapitalize="characters"
            autoComplete="off"
            spellCheck={false}
            value={code}
            onChange={(e) => setCode(e.target.value)}
          />
          <ErrorBox text={error} />
          <button type="submit" disabled={!canSubmit}>
            {busy ? "Connecting…" : "Sign in"}
          </button>
          <button type="button" className="ghost" onClick={() => void openExternal(`${WEBSITE_URL}/settings`)}>
            Get your Companion Code
          </button>
        </form>
        <div className="muted tiny" style={{ textAlign: "center", marginTop: 10 }}>
          Generate a code in Settings → Desktop Companion. It's not your account password.
        </div>
      </div>
    </>
  );
}
