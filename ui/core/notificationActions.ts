// The player's answers to the desktop's notifications: the buttons a
// notification of each type offers (where the notification server shows
// buttons) and a click on a notification's body ("default"), which shows the
// bar. The host hears the server's answers and hands them to one listener.
import { bringToFront } from "./desktop";
import { Channel, invoke } from "./host";

export interface NotificationButton {
  id: string;
  title: string;
}

export interface NotificationAnswer {
  actionId: string;
  actionTypeId: string | null;
  extra: unknown;
}

/** A click on the notification's body. */
export const BODY_CLICK = "default";

type Handler = (actionId: string, extra: unknown) => void;

const types = new Map<string, { buttons: NotificationButton[]; handler: Handler }>();
let listener: Channel<NotificationAnswer> | null = null;

/** Notifications of `typeId` offer `buttons`; their answers go to `handler`
 *  (the body click too, after the bar is shown). */
export function handleNotificationActions(typeId: string, buttons: NotificationButton[], handler: Handler): void {
  types.set(typeId, { buttons, handler });
}

function answered(answer: NotificationAnswer): void {
  if (answer.actionId === BODY_CLICK) void bringToFront();
  const type = answer.actionTypeId === null ? undefined : types.get(answer.actionTypeId);
  type?.handler(answer.actionId, answer.extra);
}

/** Tells the host the action types and starts listening; once per page. */
export async function listenForNotificationActions(): Promise<void> {
  listener?.close();
  listener = new Channel<NotificationAnswer>(answered);
  try {
    await invoke("notification_register_action_types", {
      types: [...types].map(([id, { buttons }]) => ({ id, actions: buttons })),
    });
    await invoke("notification_register_listener", { event: "actionPerformed", handler: listener });
  } catch {
    // Notifications are decoration: without answers they only inform.
  }
}
