/*
 * Adds the handlers for the tray tooltip, the device token and the keyboard need, and passes the
 * alarm handler the same kind of lookups. Windows and the tray icon are looked up anew in each
 * call, so a handler holds no pointer to something that may have gone. A handler whose argument
 * cannot be decoded leaves early and changes nothing.
 */
#include "host/operations/program_commands.h"

#include "host/operations/alarm_attention.h"
#include "host/operations/device_token_store.h"
#include "host/shell/app.h"
#include "host/shell/args.h"

namespace nb {

void register_program_commands(OperationRegistry& registry, std::function<Tray*()> tray,
                               std::shared_ptr<DeviceTokenStore> tokens) {
  registry.add("set_tray_status", [tray](const json& args, const CallContext&, Reply reply) {
    auto tooltip = string_arg(args, "tooltip", "set_tray_status", reply);
    // string_arg holds the reply and has already answered with the error, so a second answer here
    // would be wrong.
    if (!tooltip) return;
    // A tray icon that has gone makes this a no-op; the page always gets success.
    if (Tray* icon = tray()) icon->set_tooltip(*tooltip);
    reply.ok();
  });
  registry.add("read_device_token", [tokens](const json&, const CallContext&, Reply reply) {
    // The reply is captured by value, so it stays usable even if the store calls back after this
    // handler has returned. The handler's shared pointer keeps the store alive.
    tokens->read([reply](Outcome<json> outcome) mutable { reply.finish(std::move(outcome)); });
  });
  registry.add("write_device_token", [tokens](const json& args, const CallContext&, Reply reply) {
    auto token = string_arg(args, "token", "write_device_token", reply);
    if (!token) return;
    tokens->write(std::move(*token), [reply](Outcome<json> outcome) mutable {
      reply.finish(std::move(outcome));
    });
  });
  registry.add("delete_device_token", [tokens](const json&, const CallContext&, Reply reply) {
    tokens->remove([reply](Outcome<json> outcome) mutable { reply.finish(std::move(outcome)); });
  });
}

void install_program_commands(App& app) {
  // The handlers keep this pointer, so the App must outlive every call made through them.
  App* a = &app;
  // From the host's own keyboard script: whether the calling window's page
  // shows a field to type into.
  app.operations().add(
      "set_keyboard_wanted", [a](const json& args, const CallContext& context, Reply reply) {
        auto wanted = bool_arg(args, "value", "set_keyboard_wanted", reply);
        if (!wanted) return;
        // A calling window that is no longer found is skipped, and the page still gets success.
        if (Window* window = a->window(context.window_label)) window->set_keyboard_wanted(*wanted);
        reply.ok();
      });
  register_program_commands(
      app.operations(), [a]() { return a->tray(kTrayId); },
      DeviceTokenStore::create(app.settings().identifier));
  register_alarm_attention(
      app.operations(), [a](std::string_view label) { return a->window(label); },
      [a]() { return a->tray(kTrayId); });
}

}  // namespace nb
