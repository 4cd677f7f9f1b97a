// Flying: the destination list with speed tiers, the running flight's
// countdown, and the flight home while docked.
import { useState } from "react";
import {
  depart,
  formatDuration,
  formatNumber,
  getDestinations,
  returnHome,
  useCountdownSeconds,
  type Destination,
  type DestinationList,
  type GameState,
  type SpeedEligibility,
  type TierKey,
} from "../core";
import { busyProps, EmptyNote, ErrorBox, LoadingPanel } from "./Notes";
import { Dot, Readout } from "./Readout";
import { usePanelAction } from "./usePanelAction";
import { usePanelData } from "./usePanelData";

const TIERS = [1, 2, 3, 4] as const;

/** Why a speed tier cannot be chosen, or null when it is open. */
export function tierLockReason(eligibility: SpeedEligibility | null | undefined, tier: number): string | null {
  if (!eligibility || tier === 1) return null;
  if (tier === 2) {
    return eligibility.tier_2_light_speed ? null : `Requires ${eligibility.tier_2_upgrade_name ?? "a light-speed drive"}`;
  }
  if (tier === 3) {
    return eligibility.tier_3_item_owned ? null : `Requires ${eligibility.tier_3_item_name ?? "a speed item"}`;
  }
  return eligibility.tier_4_item_consumed ? null : `Requires ${eligibility.tier_4_item_name ?? "a consumable speed item"}`;
}

function flightTime(destination: Destination, tier: number): string {
  const seconds = destination.tier_seconds?.[`tier_${tier}` as TierKey];
  return typeof seconds === "number" ? formatDuration(seconds) : "time unknown";
}

interface Props {
  state: GameState;
  onChanged: () => unknown;
}

export function FlyPanel({ state, onChanged }: Props) {
  const [tier, setTier] = useState(1);
  const action = usePanelAction();
  const { busy, error, run: runAction } = action;
  // Loaded once per opening of the panel.
  const list = usePanelData<DestinationList>({ request: getDestinations, loadOnOpen: true, errors: action }).data;
  const countdown = useCountdownSeconds(state.flight?.arriveAt ?? null, formatDuration);

  const run = (key: string, request: () => Promise<unknown>) =>
    runAction(key, async () => {
      await request();
      void onChanged();
    });

  const flight = state.flight;
  if (flight && countdown != null) {
    const label =
      flight.direction === "return"
        ? "Returning to home station"
        : `In transit to ${flight.destinationName || "your destination"}`;
    return (
      <div className="panel">
        <Readout className="travel-hero" name={`${label}, arrival in ${formatDuration(countdown)}`}>
          <div className="travel-label muted">{label}</div>
          <div className="travel-clock" role="timer">
            {formatDuration(countdown)}
          </div>
          <div className="muted">arrival countdown</div>
        </Readout>
      </div>
    );
  }

  if (state.location?.type === "destination") {
    const returning = busy === "return";
    return (
      <div className="panel">
        <div className="dock-card">
          <div className="ship-name">Docked at {state.location.name ?? ""}</div>
          <p className="muted">Browse the station shop, then head home.</p>
          <ErrorBox text={error} />
          <button type="button" disabled={returning} onClick={() => run("return", () => returnHome())}>
            {returning ? "Departing…" : "Return to home station"}
          </button>
        </div>
      </div>
    );
  }

  if (!list) return <LoadingPanel label="Loading destinations…" error={error} />;

  const gold = state.gold ?? 0;
  return (
    <div className="panel scroll">
      <div className="tier-row" role="group" aria-label="Speed tier">
        <span className="muted">Speed</span>
        {TIERS.map((t) => {
          const reason = tierLockReason(list.eligibility, t);
          const classes = ["chip", t === tier ? "on" : "", reason ? "locked" : ""].filter(Boolean).join(" ");
          // A locked tier stays in the tab order, announced as unavailable
          // with its reason, rather than vanishing from the keyboard.
          return (
            <button
              type="button"
              key={t}
              className={classes}
              aria-disabled={reason != null || undefined}
              title={reason ?? `Speed tier ${t}`}
              aria-label={`T${t}, speed tier`}
              aria-pressed={t === tier}
              onClick={() => {
                if (reason == null) setTier(t);
              }}
            >
              {reason ? "🔒" : ""}T{t}
            </button>
          );
        })}
      </div>
      <ErrorBox text={error} />
      {list.destinations.length === 0 && <EmptyNote text="No destinations available." />}
      {list.destinations.map((d) => {
        const affordable = gold >= d.standard_gold_cost;
        const departing = busy === String(d.id);
        return (
          <div className="row-card" key={d.id}>
            <Readout
              className="row-main"
              name={`${d.name}, ${flightTime(d, tier)}, ${formatNumber(d.standard_gold_cost)} gold`}
            >
              <div className="row-title">{d.name}</div>
              <div className="muted small">
                {flightTime(d, tier)}
                <Dot />
                {formatNumber(d.standard_gold_cost)} gold
              </div>
            </Readout>
            {/* Too dear stays in the tab order, unavailable, with its reason
                as the description, as a locked tier does. */}
            <button
              type="button"
              disabled={departing}
              aria-disabled={!affordable || undefined}
              title={affordable ? "" : "Not enough gold"}
              {...busyProps(departing, `Fly to ${d.name}`)}
              onClick={() => {
                if (affordable) void run(String(d.id), () => depart(d.id, tier));
              }}
            >
              {departing ? "…" : "Fly"}
            </button>
          </div>
        );
      })}
    </div>
  );
}
