// The device-token commands against a real Secret Service (gnome-keyring on a
// private session bus). Run inside tests/support/desktop-session.sh --keyring.
#include <gtest/gtest.h>

#include <glib.h>

#include "host/operations/device_token_store.h"
#include "host/operations/program_commands.h"
#include "tests/support/registered_operations.h"

namespace nb {
namespace {

// Given to the store and also used as the "service" attribute in the secret-tool calls; if the two
// differed, the lookups would find nothing.
constexpr const char* kIdentifier = "com.nebulark.companion";

// Runs the command handlers on a real store and checks the result from a second process through
// secret-tool. start begins a command, await runs the main loop until its answer is there, and
// call does both.
class DeviceTokenKeyring : public ::testing::Test {
 protected:
  DeviceTokenKeyring() {
    // The token commands need no tray, so the lookup finds none.
    register_program_commands(table_, [] { return nullptr; }, DeviceTokenStore::create(kIdentifier));
  }

  // Starts a command; the answer lands in the returned slot.
  std::shared_ptr<std::optional<json>> start(const std::string& command, json args = json::object()) {
    // Shared between the caller and the reply, so an answer that comes after start has returned
    // still has a place to go. Empty means not answered yet.
    auto slot = std::make_shared<std::optional<json>>();
    (*table_.find(command))(args, CallContext{}, Reply([slot](Outcome<json> o) {
      *slot = o ? json{{"ok", *o}} : json{{"err", o.error()}};
    }));
    return slot;
  }

  // Turns an answer that never came into the plain string "timed out", which equals none of the
  // {"ok": ...} or {"err": ...} objects the tests expect.
  json await(const std::shared_ptr<std::optional<json>>& slot) {
    // The monotonic clock counts microseconds, so this is ten seconds from now, whatever happens
    // to the wall clock.
    gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!*slot && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    return slot->value_or(json("timed out"));
  }

  json call(const std::string& command, json args = json::object()) {
    return await(start(command, std::move(args)));
  }

  // What secret-tool finds for the item: its secret, or nothing.
  static std::optional<std::string> secret_tool_lookup() {
    gchar* out = nullptr;
    gint status = 0;
    const gchar* argv[] = {"secret-tool", "lookup", "service", kIdentifier, "account", "device-token", nullptr};
    // The null environment lets the child inherit ours, with the session bus address, so it asks
    // the same keyring.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, &out, nullptr, &status, nullptr))
      return std::nullopt;
    std::string text = out ? out : "";
    g_free(out);
    // Without this check a failed lookup would come back as an empty string and not as nothing,
    // and the comparison after the delete would fail.
    if (!g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
    return text;
  }

  static int items_found() {
    gchar* out = nullptr;
    gchar* err = nullptr;
    const gchar* argv[] = {"secret-tool", "search", "--all", "service", kIdentifier, "account", "device-token", nullptr};
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                 &out, &err, nullptr, nullptr);
    // Both streams are joined so that the count does not depend on which one carries the label
    // lines.
    const std::string text = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    int n = 0;
    for (auto at = text.find("label = "); at != std::string::npos; at = text.find("label = ", at + 1)) ++n;
    return n;
  }

  test::RegisteredOperations table_;
};

TEST_F(DeviceTokenKeyring, WriteReadReplaceDeleteRoundTrip) {
  // A null value stands for a finished write or delete and also for a read that finds nothing.
  const json ok = {{"ok", nullptr}};
  EXPECT_EQ(call("read_device_token"), ok) << "nothing stored yet";
  EXPECT_EQ(call("delete_device_token"), ok) << "deleting nothing succeeds";

  EXPECT_EQ(call("write_device_token", {{"token", "dev-token-1"}}), ok);
  EXPECT_EQ(call("read_device_token"), (json{{"ok", "dev-token-1"}}));
  EXPECT_EQ(secret_tool_lookup(), "dev-token-1");

  EXPECT_EQ(call("write_device_token", {{"token", "dev-token-2 \u00e9"}}), ok);
  EXPECT_EQ(call("read_device_token"), (json{{"ok", "dev-token-2 \u00e9"}}));
  // Two writes have been made by now; a store that added items would give 2 here.
  EXPECT_EQ(items_found(), 1) << "writing replaces the item";

  EXPECT_EQ(call("delete_device_token"), ok);
  EXPECT_EQ(call("read_device_token"), ok);
  EXPECT_EQ(secret_tool_lookup(), std::nullopt);
  EXPECT_EQ(call("delete_device_token"), ok) << "deleting again succeeds";
}

// All five commands start before the test first runs the main loop. In another order the first
// read could give null or "second", and the last read could still find a token.
TEST_F(DeviceTokenKeyring, CallsMadeTogetherRunInTheirOrder) {
  auto write = start("write_device_token", {{"token", "first"}});
  auto read = start("read_device_token");
  auto rewrite = start("write_device_token", {{"token", "second"}});
  auto remove = start("delete_device_token");
  auto read_after = start("read_device_token");
  EXPECT_EQ(await(write), (json{{"ok", nullptr}}));
  EXPECT_EQ(await(read), (json{{"ok", "first"}}));
  EXPECT_EQ(await(rewrite), (json{{"ok", nullptr}}));
  EXPECT_EQ(await(remove), (json{{"ok", nullptr}}));
  EXPECT_EQ(await(read_after), (json{{"ok", nullptr}}));
}

// The handler stops at the missing argument, before it reaches the store.
TEST_F(DeviceTokenKeyring, WritingWithoutATokenIsRefused) {
  EXPECT_EQ(call("write_device_token"),
            (json{{"err", "invalid args `token` for command `write_device_token`: command "
                          "write_device_token missing required key token"}}));
}

}  // namespace
}  // namespace nb
