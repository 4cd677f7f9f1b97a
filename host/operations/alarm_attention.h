// The page's word that an alarm rings or has stopped ringing. While it
// rings, the desktop is asked for the player's attention the ways it shows
// it: the tray item's own attention state and the window's urgency.
#pragma once

#include <functional>

#include "host/operations/window_operations.h"
#include "host/shell/operation.h"

namespace nb {

class Tray;

// Registers set_alarm_ringing {value}: acts on the calling window and on the
// tray icon `tray` finds (either may be missing); always succeeds.
void register_alarm_attention(OperationRegistry& registry, WindowLookup windows, std::function<Tray*()> tray);

}  // namespace nb
