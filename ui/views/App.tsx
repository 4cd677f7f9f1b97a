// The root view: the alarm ringer above exactly one screen (updating, main,
// connecting or login), inside the one translucent shell the window follows.
import { useEffect, useRef } from "react";
import {
  beginSession,
  formatDuration,
  formatNumber,
  installUpdate,
  logout,
  refreshState,
  setUnreadCount,
  toggleAutostart,
  updatingText,
  useAlarmScheduler,
  useCountdownSeconds,
  usePageState,
  useWindowFit,
  type GameState,
  type PageState,
  type PanelKey,
} from "../core";
import { AlarmRinger, ringerAnnouncement } from "./AlarmRinger";
import { announce, Announcer } from "./announcer";
import { AlarmsPanel } from "./AlarmsPanel";
import { EventsPanel } from "./EventsPanel";
import { FlyPanel } from "./FlyPanel";
import { LoginView } from "./LoginView";
import { MainBar } from "./MainBar";
import { MenuPanel } from "./MenuPanel";
import { MiniBar } from "./MiniBar";
import { ErrorBox } from "./Notes";
import { useEscapeClosesPanel, useFocusRescue } from "./keyboard";
import { PANEL_NAMES } from "./panels";
import { StationShopPanel } from "./StationShopPanel";
import { StatusPanel } from "./StatusPanel";
import { WalletPanel } from "./WalletPanel";

function StatusWithCountdown({ state }: { state: GameState }) {
  const arriveIn = useCountdownSeconds(state.flight?.arriveAt ?? null, formatDuration);
  return <StatusPanel state={state} arriveIn={arriveIn} />;
}

interface PanelProps {
  panel: PanelKey;
  page: PageState;
  state: GameState;
  muted: boolean;
  onSetMuted: (muted: boolean) => void;
}

function OpenPanel({ panel, page, state, muted, onSetMuted }: PanelProps) {
  switch (panel) {
    case "status":
      return <StatusWithCountdown state={state} />;
    case "more":
      return <WalletPanel state={state} />;
    case "fly":
      return <FlyPanel state={state} onChanged={refreshState} />;
    case "events":
      return <EventsPanel onChanged={refreshState} unread={page.unreadCount} onCleared={() => setUnreadCount(0)} />;
    case "station":
      return <StationShopPanel state={state} onChanged={refreshState} />;
    case "alarms":
      return <AlarmsPanel state={state} muted={muted} onSetMuted={onSetMuted} />;
    case "menu":
      return (
        <MenuPanel
          autoStart={page.launchAtLogin}
          onToggleAutostart={toggleAutostart}
          onRefresh={refreshState}
          onLogout={logout}
          update={page.updateOffer}
          updating={page.updating}
          updateProgress={page.updateProgress}
          onInstallUpdate={installUpdate}
        />
      );
  }
}

function CenterLine({ text }: { text: string }) {
  return (
    <>
      <MiniBar />
      <div className="connecting muted" role="status">
        {text}
      </div>
    </>
  );
}

/** Tells a screen reader which panel opened, since its button says only
 *  "pressed" (and a panel may open by itself, on arrival). */
function usePanelNews(panel: PanelKey | null) {
  useEffect(() => {
    if (panel) announce(`${PANEL_NAMES[panel]} panel opened`);
  }, [panel]);
}

/** Tells a screen reader of gold coming in, as the bar shows it. */
function useGoldNews(gold: number | null | undefined) {
  const last = useRef<number | null>(null);
  useEffect(() => {
    const before = last.current;
    last.current = typeof gold === "number" ? gold : null;
    if (before !== null && typeof gold === "number" && gold > before) {
      announce(`Gold received: ${formatNumber(gold - before)}g. Balance ${formatNumber(gold)}g`);
    }
  }, [gold]);
}

export function App() {
  const page = usePageState();
  const alarms = useAlarmScheduler();
  const shell = useRef<HTMLElement>(null);
  useWindowFit(shell);
  useEscapeClosesPanel();
  useFocusRescue(shell);
  usePanelNews(page.session && page.gameState ? page.openPanel : null);
  useGoldNews(page.gameState?.gold);

  let screen;
  if (page.updating) {
    screen = <CenterLine text={updatingText(page.updateOffer, page.updateProgress)} />;
  } else if (page.session && page.gameState) {
    const state = page.gameState;
    const panel = page.openPanel;
    screen = (
      <>
        <MainBar
          state={state}
          openPanel={panel}
          live={page.live}
          unread={page.unreadCount ?? 0}
          muted={alarms.muted}
          updateVersion={page.updateOffer ? page.updateOffer.version : null}
          pinned={page.pinned}
        />
        {panel && (
          // A region named after its panel; focus lands here when what had it
          // inside the panel goes away.
          <div className="expand" role="region" aria-label={PANEL_NAMES[panel]} tabIndex={-1}>
            <ErrorBox text={page.errorBanner} />
            <OpenPanel key={panel} panel={panel} page={page} state={state} muted={alarms.muted} onSetMuted={alarms.setMuted} />
          </div>
        )}
      </>
    );
  } else if (page.session) {
    screen = <CenterLine text={page.errorBanner ?? "Connecting…"} />;
  } else {
    screen = <LoginView onDone={beginSession} />;
  }

  return (
    <main className="shell" ref={shell}>
      {alarms.ringing && (
        <AlarmRinger
          key={alarms.ringing.id}
          alarm={alarms.ringing}
          queued={alarms.queued}
          error={alarms.error}
          onSnooze={alarms.snooze}
          onDismiss={alarms.dismiss}
        />
      )}
      {screen}
      <Announcer />
      {/* There before any alarm rings, so that its new text is announced. */}
      <div className="sr-only" aria-live="assertive" aria-atomic="true">
        {alarms.ringing ? ringerAnnouncement(alarms.ringing, alarms.queued, alarms.error) : ""}
      </div>
    </main>
  );
}
