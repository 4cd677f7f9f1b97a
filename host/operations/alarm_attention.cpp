/*
 * Registers one handler that hands the page's flag to the tray icon and the calling window. Both
 * are looked up at each call, so either may come or go after registration.
 */
#include "host/operations/alarm_attention.h"

#include "host/shell/app.h"
#include "host/shell/args.h"

namespace nb {

void register_alarm_attention(OperationRegistry& registry, WindowLookup windows, std::function<Tray*()> tray) {
  registry.add("set_alarm_ringing",
               [windows, tray](const json& args, const CallContext& context, Reply reply) {
                 // Without a flag the call ends here, before tray or window changes.
                 auto ringing = bool_arg(args, "value", "set_alarm_ringing", reply);
                 if (!ringing) return;
                 // Decoration: a missing tray icon or window changes nothing else.
                 if (Tray* icon = tray()) icon->set_needs_attention(*ringing);
                 if (Window* window = windows(context.window_label)) window->set_demands_attention(*ringing);
                 reply.ok();
               });
}

}  // namespace nb
