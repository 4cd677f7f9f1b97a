// Whether the desktop has somewhere to show a tray icon right now: a
// StatusNotifierWatcher on the session bus with a host registered, or an
// XEmbed tray manager on an X display. Asked when the bar is hidden (a tray
// host can come and go), so that hiding never leaves the player without a
// way back.
#pragma once

#include <gdk/gdk.h>

namespace nb {

bool tray_host_present(GdkDisplay* display);

}  // namespace nb
