// A labelled fill bar (BarRow) and the game-stat row built on it (StatBar).
import { formatNumber, refillEta } from "../core";
import { Dot, Readout, spokenNumber } from "./Readout";

type Num = number | null | undefined;

function fillPercent(value: Num, max: Num): number {
  const m = typeof max === "number" ? max : 0;
  if (!(m > 0)) return 0;
  const v = typeof value === "number" ? value : 0;
  return Math.min(100, Math.max(0, (v / m) * 100));
}

interface BarRowProps {
  label: string;
  value: Num;
  max: Num;
  eta?: string | null;
}

export function BarRow({ label, value, max, eta }: BarRowProps) {
  const showEta = eta != null && eta !== "full";
  const name = `${label} ${spokenNumber(value)} of ${spokenNumber(max)}${showEta ? `, full in ${eta}` : ""}`;
  return (
    <Readout className="bar-row" name={name}>
      <div className="bar-label">
        <span>{label}</span>
        <span className="muted">
          {formatNumber(value)}/{formatNumber(max)}
          {showEta && (
            <>
              <Dot />
              {eta}
            </>
          )}
        </span>
      </div>
      <div className="bar-fill-track">
        <div className="bar-fill" style={{ width: `${fillPercent(value, max)}%` }} />
      </div>
    </Readout>
  );
}

interface StatBarProps {
  label: string;
  cur: Num;
  max: Num;
  perMin?: Num;
}

export function StatBar({ label, cur, max, perMin }: StatBarProps) {
  return <BarRow label={label} value={cur} max={max} eta={refillEta(cur, max, perMin ?? null)} />;
}
