// Running timers with their alarm setters, the alarms that are set, and the
// mute switch.
import {
  deleteAlarm,
  formatDuration,
  listAlarms,
  toEpochMs,
  useNowTicker,
  type AlarmRecord,
  type GameState,
  type TimerEntry,
} from "../core";
import { AlarmSetter } from "./AlarmSetter";
import { EmptyNote } from "./Notes";
import { Dot, Readout } from "./Readout";
import { usePanelData } from "./usePanelData";

const RELOAD_MS = 5000;

/** The timers an alarm can be set on now: cooldowns first, then the arrival. */
export function runningTimers(state: GameState, now: number): TimerEntry[] {
  const timers: TimerEntry[] = [];
  const gas = state.cooldowns?.gas;
  const booster = state.cooldowns?.booster;
  if (gas && gas > now) timers.push({ key: "gas", label: "Gas Cooldown", endsAtMs: gas });
  if (booster && booster > now) timers.push({ key: "booster", label: "Booster Cooldown", endsAtMs: booster });
  const flight = state.flight;
  const arrival = toEpochMs(flight?.arriveAt);
  if (flight && arrival !== null && arrival > now) {
    const label = flight.direction === "return" ? "Returning home" : `Arriving ${flight.destinationName ?? "station"}`;
    timers.push({ key: `flight-${arrival}`, label, endsAtMs: arrival });
  }
  return timers;
}

interface Props {
  state: GameState;
  muted: boolean;
  onSetMuted: (muted: boolean) => void;
}

export function AlarmsPanel({ state, muted, onSetMuted }: Props) {
  // Reloaded while the panel is open; a failed reload keeps the shown list.
  const { data: alarms, load } = usePanelData<AlarmRecord[]>({ request: listAlarms, reloadEveryMs: RELOAD_MS });
  // Ticks only while something here counts down.
  const now = useNowTicker(1000, Boolean(alarms?.length) || runningTimers(state, Date.now()).length > 0);

  const reload = () => void load();
  const cancel = (id: number) => {
    deleteAlarm(id).then(reload, reload);
  };

  const timers = runningTimers(state, now);
  return (
    <div className="panel scroll">
      <div className="muted small section">Cooldowns &amp; timers</div>
      {timers.length === 0 && <EmptyNote text="No active cooldowns or flights." />}
      {timers.map((t) => {
        const left = formatDuration((t.endsAtMs - now) / 1000);
        return (
          <div className="row-card" key={t.key}>
            <Readout className="row-main" name={`${t.label}, ready in ${left}`}>
              <div className="row-title">{t.label}</div>
              <div className="muted small">ready in {left}</div>
            </Readout>
            <AlarmSetter timer={t} onArmed={reload} />
          </div>
        );
      })}
      <div className="muted small section">Active alarms</div>
      {alarms && alarms.length === 0 && <EmptyNote text="No alarms set." />}
      {alarms?.map((a) => {
        const rings = formatDuration((a.fireAt - now) / 1000);
        const lead = a.leadMinutes > 0 ? `, ${a.leadMinutes}m before` : "";
        return (
          <div className="row-card" key={a.id}>
            <Readout className="row-main" name={`${a.label}, rings in ${rings}${lead}`}>
              <div className="row-title">{a.label}</div>
              <div className="muted small">
                rings in {rings}
                {a.leadMinutes > 0 && (
                  <>
                    <Dot />
                    {a.leadMinutes}m before
                  </>
                )}
              </div>
            </Readout>
            <button
              type="button"
              className="ghost tiny"
              title="Cancel this alarm"
              aria-label={`Cancel this alarm: ${a.label}`}
              onClick={() => cancel(a.id)}
            >
              ✕
            </button>
          </div>
        );
      })}
      <label className="autostart muted small" style={{ marginTop: 8 }}>
        <input type="checkbox" checked={muted} onChange={(e) => onSetMuted(e.target.checked)} />
        Mute alarm sound (still shows &amp; notifies)
      </label>
      <div className="muted tiny" style={{ padding: "2px 2px 0" }}>
        Alarms auto-silence after 15s if you don't act.
      </div>
    </div>
  );
}
