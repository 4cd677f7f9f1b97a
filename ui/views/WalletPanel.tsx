// The four currencies, opened by the gold button.
import { formatNumber, type GameState } from "../core";

export function WalletPanel({ state }: { state: GameState }) {
  const rows: [string, number | null | undefined][] = [
    ["Gold", state.gold],
    ["Platinum", state.platinum],
    ["Spice", state.spice],
    ["Bonds", state.bonds],
  ];
  return (
    <div className="panel">
      {rows.map(([label, amount]) => (
        <div className="curr-row" key={label}>
          <span className="muted">{label}</span>
          <span className={label === "Gold" ? "v gold" : "v"}>{formatNumber(amount)}</span>
        </div>
      ))}
    </div>
  );
}
