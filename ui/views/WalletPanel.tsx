// The four currencies, opened by the gold button.
import { formatNumber, type GameState } from "../core";
import { Readout, spokenNumber } from "./Readout";

export function WalletPanel({ state }: { state: GameState }) {
  const rows: [string, number | null | undefined][] = [
    ["Gold", state.gold],
    ["Platinum", state.platinum],
    ["Spice", state.spice],
    ["Bonds", state.bonds],
  ];
  return (
    <div className="panel" role="list" aria-label="Wallet">
      {rows.map(([label, amount]) => (
        <Readout className="curr-row" key={label} name={`${label} ${spokenNumber(amount)}`}>
          <span className="muted">{label}</span>
          <span className={label === "Gold" ? "v gold" : "v"}>{formatNumber(amount)}</span>
        </Readout>
      ))}
    </div>
  );
}
