// Trading at a station: the home base's station list, one shop's buy and sell
// rows, limited by gold, stock and free cargo.
import { useEffect, useState } from "react";
import {
  buyItem,
  formatNumber,
  getShop,
  getShops,
  sellItem,
  type GameState,
  type Id,
  type Shop,
  type ShopBuyItem,
  type ShopSellItem,
  type Station,
} from "../core";
import { busyProps, EmptyNote, ErrorBox, LoadingNote, LoadingPanel } from "./Notes";
import { Dot, Readout } from "./Readout";
import { usePanelAction } from "./usePanelAction";
import { usePanelData } from "./usePanelData";

/**
 * The most units of one item the pilot can buy now: limited by gold (when
 * the item costs anything), stock and free cargo; 1 when nothing limits it.
 */
export function maxBuyQuantity(
  gold: number,
  price: number,
  stock: number | null | undefined,
  freeCargo: number | null,
): number {
  let limit: number | null = price > 0 ? Math.floor(gold / price) : null;
  if (stock != null) limit = limit == null ? stock : Math.min(limit, stock);
  if (freeCargo != null) limit = limit == null ? freeCargo : Math.min(limit, freeCargo);
  return limit == null ? 1 : Math.max(0, limit);
}

/** The quantity a typed entry stores: whole, between 1 and the limit. */
export function typedQuantity(text: string, limit: number): number {
  const n = Math.floor(Number(text));
  if (text.trim() === "" || !Number.isFinite(n)) return 1;
  return Math.min(Math.max(1, limit), Math.max(1, n));
}

interface Props {
  state: GameState;
  onChanged: () => unknown;
}

export function StationShopPanel({ state, onChanged }: Props) {
  const inFlight = !!state.flight;
  const docked = state.location?.type === "destination";
  const dockedShop: Id | null = docked ? (state.location.shopId ?? null) : null;
  const cargoUsed = state.ship?.cargoUsed ?? 0;
  const cargoMax = state.ship?.cargoMax;
  const freeCargo = cargoMax != null ? Math.max(0, cargoMax - cargoUsed) : null;
  const gold = state.gold ?? 0;

  const [selected, setSelected] = useState<Id | null>(dockedShop);
  const action = usePanelAction();
  const { busy, error, run: runAction } = action;
  const stationList = usePanelData<Station[]>({
    request: getShops,
    errors: action,
    failureText: "Could not load stations",
  });
  const shopData = usePanelData<Shop>({
    errors: action,
    failureText: "Could not open shop",
    clearErrorFirst: true,
    dropOnFailure: true,
  });
  const stations = stationList.data;
  const shop = shopData.data;
  const [quantities, setQuantities] = useState<Record<string, number>>({});

  const openShop = (id: Id) => shopData.load(() => getShop(id));

  // Follow the game state: flying, docked at a shop, docked without one, home.
  // Only a change of situation reloads; the state's other changes do not.
  const situation = inFlight ? "flight" : docked ? (dockedShop != null ? `shop:${dockedShop}` : "dock") : "home";
  useEffect(() => {
    if (situation === "home") {
      void stationList.load();
    } else if (situation.startsWith("shop:") && dockedShop != null) {
      setSelected(dockedShop);
      void openShop(dockedShop);
    }
  }, [situation]);

  const run = (key: string, request: () => Promise<unknown>) =>
    runAction(key, async () => {
      await request();
      if (selected != null) await openShop(selected);
      void onChanged();
    });

  if (inFlight) return <EmptyNote text="In transit — dock at a station to trade." />;

  if (!docked && selected == null) {
    if (stations) {
      return (
        <div className="panel scroll">
          <div className="muted small" style={{ marginBottom: 8 }}>
            Home base stations
          </div>
          {stations.length === 0 && <EmptyNote text="No stations open." />}
          {stations.map((s) => (
            <div className="row-card" key={s.id}>
              <Readout className="row-main" name={s.description ? `${s.name}, ${s.description}` : s.name}>
                <div className="row-title">{s.name}</div>
                {s.description ? <div className="muted small">{s.description}</div> : null}
              </Readout>
              <button
                type="button"
                aria-label={`Open ${s.name}`}
                onClick={() => {
                  setSelected(s.id);
                  void openShop(s.id);
                }}
              >
                Open
              </button>
            </div>
          ))}
        </div>
      );
    }
    return <LoadingPanel label="Loading stations…" error={error} />;
  }

  if (shopData.loading) return <LoadingNote label="Opening shop…" />;

  const buyItems = shop?.buyItems ?? [];
  const sellItems = shop?.sellItems ?? [];

  function buyRow(item: ShopBuyItem) {
    const key = `b${item.id}`;
    const price = item.sell_price ?? 0;
    const limit = maxBuyQuantity(gold, price, item.stock_qty, freeCargo);
    const chosen = Math.max(1, quantities[String(item.id)] ?? 1);
    const shown = Math.min(chosen, Math.max(1, limit));
    const affordable = gold >= price;
    const canBuy = affordable && limit >= 1;
    const holdFull = freeCargo === 0;
    const buying = busy === key;
    const setQuantity = (n: number) => setQuantities((q) => ({ ...q, [String(item.id)]: n }));
    const spoken = [
      item.item_name,
      `${formatNumber(price)} gold`,
      item.stock_qty != null ? `stock ${formatNumber(item.stock_qty)}` : null,
      shown > 1 ? `${formatNumber(price * shown)} total` : null,
    ]
      .filter(Boolean)
      .join(", ");
    return (
      <div className="row-card" key={key}>
        <Readout className="row-main" name={spoken}>
          <div className="row-title">{item.item_name}</div>
          <div className="muted small">
            {formatNumber(price)} gold
            {item.stock_qty != null && (
              <>
                <Dot />
                stock {formatNumber(item.stock_qty)}
              </>
            )}
            {shown > 1 && (
              <>
                <Dot />
                {formatNumber(price * shown)} total
              </>
            )}
          </div>
        </Readout>
        <div className="buy-controls">
          <input
            type="number"
            className="qty-input"
            min={1}
            max={Math.max(1, limit)}
            value={shown}
            disabled={!canBuy}
            aria-label={`Quantity of ${item.item_name}`}
            onChange={(e) => setQuantity(typedQuantity(e.target.value, limit))}
          />
          <button
            type="button"
            className="ghost tiny"
            title="Buy the most you can afford / fit"
            disabled={!canBuy || limit <= 1}
            onClick={() => setQuantity(limit)}
          >
            Max
          </button>
          {/* Unavailable but reachable, with the reason as its description. */}
          <button
            type="button"
            disabled={buying}
            aria-disabled={!canBuy || undefined}
            title={!affordable ? "Not enough gold" : holdFull ? "Cargo hold full" : ""}
            {...busyProps(buying, `Buy ${item.item_name}`)}
            onClick={() => {
              if (canBuy && shop) void run(key, () => buyItem(shop.id, item.id, shown));
            }}
          >
            {buying ? "…" : "Buy"}
          </button>
        </div>
      </div>
    );
  }

  function sellRow(item: ShopSellItem) {
    const key = `s${item.id}`;
    const selling = busy === key;
    return (
      <div className="row-card" key={key}>
        <Readout className="row-main" name={`${item.item_name}, ${formatNumber(item.buy_price ?? 0)} gold each`}>
          <div className="row-title">{item.item_name}</div>
          <div className="muted small">{formatNumber(item.buy_price ?? 0)} gold each</div>
        </Readout>
        <button
          type="button"
          className="ghost"
          disabled={selling}
          {...busyProps(selling, `Sell ${item.item_name}`)}
          onClick={() => shop && run(key, () => sellItem(shop.id, item.id, 1))}
        >
          {selling ? "…" : "Sell"}
        </button>
      </div>
    );
  }

  return (
    <div className="panel scroll">
      <div className="shop-head">
        {!docked && (
          <button
            type="button"
            className="ghost tiny"
            onClick={() => {
              setSelected(null);
              shopData.setData(null);
            }}
          >
            ‹ Stations
          </button>
        )}
        <span className="row-title">{shop?.name ?? "Station"}</span>
        {cargoMax != null && (
          <span className="cargo-tag muted small" title="Cargo used / capacity">
            📦 {formatNumber(cargoUsed)}/{formatNumber(cargoMax)}
          </span>
        )}
      </div>
      <ErrorBox text={error} />
      {buyItems.length > 0 && (
        <>
          <div className="muted small section">Buy</div>
          {buyItems.map(buyRow)}
        </>
      )}
      {sellItems.length > 0 && (
        <>
          <div className="muted small section">Sell</div>
          {sellItems.map(sellRow)}
        </>
      )}
      {shop && buyItems.length === 0 && sellItems.length === 0 && (
        <EmptyNote text="This station has no stock right now." />
      )}
    </div>
  );
}
