// Test stand-in for the web view's Web Audio: records every tone scheduled.
export interface ToneRecord {
  frequency: number;
  type: string;
  start: number;
  stop: number;
  gain: [method: string, value: number, time: number][];
  /** Whether the tone's gain node feeds the context's output. */
  reachesOutput: () => boolean;
}

export class FakeAudioContext {
  static instances: FakeAudioContext[] = [];
  state = "suspended";
  currentTime = 0;
  closed = false;
  resumes = 0;
  readonly destination = { name: "destination" };
  readonly tones: ToneRecord[] = [];

  constructor() {
    FakeAudioContext.instances.push(this);
  }

  resume(): Promise<void> {
    this.resumes++;
    this.state = "running";
    return Promise.resolve();
  }

  suspend(): Promise<void> {
    this.state = "suspended";
    return Promise.resolve();
  }

  close(): Promise<void> {
    this.closed = true;
    return Promise.resolve();
  }

  createGain() {
    const gain: ToneRecord["gain"] = [];
    const node = {
      gain: {
        setValueAtTime: (v: number, t: number) => gain.push(["set", v, t]),
        exponentialRampToValueAtTime: (v: number, t: number) => gain.push(["exp", v, t]),
      },
      connect: (target: unknown) => {
        node.target = target;
      },
      target: null as unknown,
      record: gain,
    };
    return node;
  }

  createOscillator() {
    const tone: ToneRecord = { frequency: 0, type: "", start: NaN, stop: NaN, gain: [], reachesOutput: () => false };
    const context = this;
    context.tones.push(tone);
    return {
      set type(value: string) {
        tone.type = value;
      },
      frequency: {
        set value(v: number) {
          tone.frequency = v;
        },
      },
      connect(gain: { record: ToneRecord["gain"]; target: unknown }) {
        tone.gain = gain.record;
        tone.reachesOutput = () => gain.target === context.destination;
      },
      start(t: number) {
        tone.start = t;
      },
      stop(t: number) {
        tone.stop = t;
      },
    };
  }
}

export function installFakeAudio(): void {
  FakeAudioContext.instances = [];
  (globalThis as { AudioContext?: unknown }).AudioContext = FakeAudioContext;
}

export function removeFakeAudio(): void {
  delete (globalThis as { AudioContext?: unknown }).AudioContext;
}

/** Chimes played so far (each chime is two tones) across all contexts. */
export function chimesPlayed(): number {
  return FakeAudioContext.instances.reduce((n, ctx) => n + ctx.tones.length, 0) / 2;
}
