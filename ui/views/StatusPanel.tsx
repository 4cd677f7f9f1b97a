// The pilot's status, the ship's bars and the running cooldowns.
import { Fragment } from "react";
import { formatDuration, statusTone, useNowTicker, type GameState } from "../core";
import { Dot, Readout } from "./Readout";
import { StatBar } from "./StatBar";

interface Props {
  state: GameState;
  arriveIn: number | null | undefined;
}

/** The parts after the status: where the flight goes and when it arrives,
 *  or where the pilot is. */
function pillDetail(state: GameState, arriveIn: number | null | undefined): string[] {
  const flight = state.flight;
  if (flight && arriveIn != null) {
    const where = flight.direction === "return" ? "returning" : `to ${flight.destinationName || "your destination"}`;
    return [where, formatDuration(arriveIn)];
  }
  return [state.location?.name ?? ""];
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
    <div className="cooldowns" role="list" aria-label="Cooldowns">
      {rows.map(([label, end]) => {
        const left = formatDuration((end - now) / 1000);
        return (
          <Readout className="curr-row" key={label} name={`${label} cooldown, ${left} left`}>
            <span className="muted">{label} cooldown</span>
            <span className="v">{left}</span>
          </Readout>
        );
      })}
    </div>
  );
}

export function StatusPanel({ state, arriveIn }: Props) {
  const { ship, stats } = state;
  const detail = pillDetail(state, arriveIn);
  const shipName = ship?.name ?? "Ship";
  return (
    <div className="panel">
      <Readout
        className={`status-pill ${statusTone(state.status)}`}
        name={[`Status: ${state.status}`, ...detail].filter(Boolean).join(", ")}
      >
        {state.status}
        <span className="muted">
          {detail.map((part, i) => (
            <Fragment key={i}>
              <Dot />
              {part}
            </Fragment>
          ))}
        </span>
      </Readout>
      <div className="ship" role="list" aria-label={shipName}>
        <div className="ship-name">{shipName}</div>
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
