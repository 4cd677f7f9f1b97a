// The root view: the alarm ringer above exactly one screen (updating, main,
// connecting or login), inside the one translucent shell the window follows.
import { useRef } from "react";
import {
  beginSession,
  formatDuration,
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
import { AlarmRinger } from "./AlarmRinger";
import { AlarmsPanel } from "./AlarmsPanel";
import { EventsPanel } from "./EventsPanel";
import { FlyPanel } from "./FlyPanel";
import { LoginView } from "./LoginView";
import { MainBar } from "./MainBar";
import { MenuPanel } from "./MenuPanel";
import { MiniBar } from "./MiniBar";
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

export function App() {
  const page = usePageState();
  const alarms = useAlarmScheduler();
  const shell = useRef<HTMLElement>(null);
  useWindowFit(shell);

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
          <div className="expand">
            {page.errorBanner && <div className="banner err">{page.errorBanner}</div>}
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
        <AlarmRinger alarm={alarms.ringing} queued={alarms.queued} onSnooze={alarms.snooze} onDismiss={alarms.dismiss} />
      )}
      {screen}
    </main>
  );
}
