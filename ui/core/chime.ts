// The alarm chime: two short sine tones, 880 Hz then 1320 Hz, synthesised
// with Web Audio and repeated every 1.4 s while an alarm rings. The audio
// context is made at the first chime, not when the player is: making one
// loads the web engine's whole media stack (some 9 MB in the web process),
// which a session without a ringing alarm never needs. A running context
// renders silence without end, which costs the web process CPU all day, so
// it is suspended whenever no tone plays.

const REPEAT_MS = 1400;
const TONES_HZ = [880, 1320];
const TONE_SPACING_S = 0.26;
const TONE_LENGTH_S = 0.22;
const ATTACK_S = 0.02;
const PEAK_GAIN = 0.35;
const SILENT_GAIN = 0.0001;
/** From a chime's start until its last tone has faded, with some margin. */
const RING_OUT_MS = Math.ceil((TONE_SPACING_S * (TONES_HZ.length - 1) + TONE_LENGTH_S + ATTACK_S) * 1000) + 100;

type AudioContextCtor = new () => AudioContext;

function audioContextCtor(): AudioContextCtor | null {
  const scope = globalThis as { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
  return scope.AudioContext ?? scope.webkitAudioContext ?? null;
}

export class ChimePlayer {
  ctx: AudioContext | null = null;
  timer: ReturnType<typeof setInterval> | null = null;
  private rest: ReturnType<typeof setTimeout> | null = null;
  // A web view that wants a user gesture before audio starts a context
  // suspended; any press gives an existing one another chance to resume.
  readonly unlock = (): void => {
    if (this.ctx) this.ensureCtx();
  };

  constructor() {
    window.addEventListener("pointerdown", this.unlock);
    window.addEventListener("keydown", this.unlock);
  }

  ensureCtx(): AudioContext | null {
    if (!this.ctx) {
      const Ctor = audioContextCtor();
      if (!Ctor) return null;
      try {
        this.ctx = new Ctor();
      } catch {
        return null;
      }
    }
    if (this.ctx.state === "suspended") this.ctx.resume().catch(() => {});
    this.restSoon();
    return this.ctx;
  }

  /** Suspends the context once the last scheduled tone has faded, unless the
   *  chime repeats by then. */
  private restSoon(): void {
    if (this.rest !== null) clearTimeout(this.rest);
    this.rest = setTimeout(() => {
      this.rest = null;
      if (this.timer === null && this.ctx && this.ctx.state !== "closed") this.ctx.suspend().catch(() => {});
    }, RING_OUT_MS);
  }

  chime(): void {
    const ctx = this.ensureCtx();
    if (!ctx) return;
    const t0 = ctx.currentTime;
    TONES_HZ.forEach((frequency, k) => {
      const begin = t0 + TONE_SPACING_S * k;
      const end = begin + TONE_LENGTH_S;
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.type = "sine";
      oscillator.frequency.value = frequency;
      oscillator.connect(gain);
      gain.connect(ctx.destination);
      gain.gain.setValueAtTime(SILENT_GAIN, begin);
      gain.gain.exponentialRampToValueAtTime(PEAK_GAIN, begin + ATTACK_S);
      gain.gain.exponentialRampToValueAtTime(SILENT_GAIN, end);
      oscillator.start(begin);
      oscillator.stop(end + ATTACK_S);
    });
  }

  start(): void {
    if (this.timer !== null) return;
    this.chime();
    this.timer = setInterval(() => this.chime(), REPEAT_MS);
  }

  /** Stops the repeats; a chime already scheduled plays to its end. */
  stop(): void {
    if (this.timer === null) return;
    clearInterval(this.timer);
    this.timer = null;
    this.restSoon();
  }

  dispose(): void {
    this.stop();
    if (this.rest !== null) clearTimeout(this.rest);
    this.rest = null;
    window.removeEventListener("pointerdown", this.unlock);
    window.removeEventListener("keydown", this.unlock);
    this.ctx?.close().catch(() => {});
    this.ctx = null;
  }
}
