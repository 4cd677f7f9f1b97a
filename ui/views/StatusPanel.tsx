// The pilot's status, the ship's bars and the running cooldowns.
import { formatDuration, statusTone, useNowTicker, type GameState } from "../core";
import { StatBar } from "./StatBar";

interface Props {
  state: GameState;
  arriveIn: number | null | undefined;
}

function pillDetail(state: GameState, arriveIn: number | null | undefined): string {
  const flight = state.flight;
  if (flight && arriveIn != null) {
    const where = flight.direction === "return" ? "returning" : `to ${flight.destinationName || "your destination"}`;
    return ` · ${where} · ${formatDuration(arriveIn)}`;
  }
  return ` · ${state.location?.name ?? ""}`;
}

function Cooldowns({ state }: { state: GameState }) {
  const gas = state.cooldowns?.gas;
  const booster = state.cooldowns?.booster;
  // Ticks only while a cooldown runs.
  const now = useNowTicker(1000, Math.max(gas ?? 0, booster ?? 0) > Date.now());
  const rows: [string, number][] = [];
  if (gas && gas > now) rows.push(["Gas", gas]);
  if (booster && booster > now) rows.push(["Booster", booster]);
  if (rows.length === 0) return null;
  return (
    <div className="cooldowns">
      {rows.map(([label, end]) => (
        <div className="curr-row" key={label}>
          <span className="muted">{label} cooldown</span>
          <span className="v">{formatDuration((end - now) / 1000)}</span>
        </div>
      ))}
    </div>
  );
}

export function StatusPanel({ state, arriveIn }: Props) {
  const { ship, stats } = state;
  return (
    <div className="panel">
      <div className={`status-pill ${statusTone(state.status)}`}>
        {state.status}
        <span className="muted">{pillDetail(state, arriveIn)}</span>
      </div>
      <div className="ship">
        <div className="ship-name">{ship?.name ?? "Ship"}</div>
        <StatBar label="Hull" cur={stats?.hull} max={stats?.hullMax} perMin={stats?.hullPerMin} />
        {ship?.cargoMax != null && <StatBar label="Cargo" cur={ship.cargoUsed} max={ship.cargoMax} />}
        <StatBar
          label="Concentration"
          cur={stats?.concentration}
          max={stats?.concentrationMax}
          perMin={stats?.concentrationPerMin}
        />
        <StatBar label="Morale" cur={stats?.morale} max={stats?.moraleMax} perMin={stats?.moralePerMin} />
      </div>
      <Cooldowns state={state} />
    </div>
  );
}
