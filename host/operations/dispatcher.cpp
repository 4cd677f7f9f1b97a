/*
 * Turns one message text from a page into one call of a handler. dispatch() parses the text,
 * checks the key, looks the command up for the calling window and page, and only then runs the
 * handler with its arguments and a context that can open channels. A message that fails the key
 * check is only reported, while later failures are answered as errors through the reply.
 */
#include "host/operations/dispatcher.h"

#include "host/base/outside_json.h"

#include <cstdio>
#include <exception>

#include <sodium.h>

namespace nb {
namespace {

// A command name fit for a log line: attacker-controlled text is cut down to
// identifier characters.
std::string printable_command(const json& cmd) {
  if (!cmd.is_string()) return "?";
  std::string out;
  for (char c : cmd.get_ref<const std::string&>()) {
    if (out.size() >= 64) break;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '|' || c == ':';
    out += ok ? c : '?';
  }
  return out;
}

Channel::Sink channel_sink(const json& ref, const Dispatcher::Deliver& deliver) {
  if (!ref.is_object()) return {};
  auto it = ref.find("__channel");
  // {"__channel": 7} gives a sink that delivers with id 7. A missing, negative or fractional id
  // gives an empty sink.
  if (it == ref.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return {};
  std::int64_t id = it->get<std::int64_t>();
  return [deliver, id](json message) { deliver(id, std::move(message)); };
}

}  // namespace

Dispatcher::Dispatcher(const OperationTable& table, std::string key, Report report)
    : table_(table), key_(std::move(key)), report_(std::move(report)) {
  if (!report_) {
    report_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  }
}

bool Dispatcher::key_matches(const json& key) const {
  if (!key.is_string()) return false;
  const auto& given = key.get_ref<const std::string&>();
  // The length of our key is no secret; the comparison of its bytes is
  // constant-time.
  return given.size() == key_.size() && !key_.empty() &&
         sodium_memcmp(given.data(), key_.data(), key_.size()) == 0;
}

bool Dispatcher::dispatch(std::string_view message, const CallSite& site, Reply reply,
                          Deliver deliver) const {
  json call = parse_outside_json(message);
  // Text that is not a JSON object leaves the key null, which never matches, so the value() call
  // for the arguments below is reached only with an object.
  const json key = call.is_object() ? call.value("key", json()) : json();
  const json cmd = call.is_object() ? call.value("cmd", json()) : json();
  if (!key_matches(key)) {
    report_("page bridge: dropped a call to " + printable_command(cmd) +
            " without the right key");
    return false;
  }
  if (!cmd.is_string()) {
    reply.error("invalid call: no command name");
    return true;
  }
  const std::string& name = cmd.get_ref<const std::string&>();
  json args = call.value("args", json::object());
  if (args.is_null()) args = json::object();

  // One answer for every call that does not run, whatever the reason: no such
  // operation, or one this caller may not call.
  const OperationHandler* handler = table_.callable(name, site.window_label, site.page_url);
  if (!handler) {
    reply.error("Command " + name + " not allowed by ACL");
    return true;
  }

  CallContext context;
  context.window_label = site.window_label;
  context.page_url = site.page_url;
  context.open_channel = [deliver](const json& ref) {
    Channel::Sink sink = channel_sink(ref, deliver);
    return sink ? Channel(std::move(sink)) : Channel();
  };
  // Copied before `reply` is moved into the handler, so that an exception thrown by the handler
  // can still become an error answer.
  Reply guard = reply;
  try {
    (*handler)(args, context, std::move(reply));
  } catch (const std::exception& e) {
    guard.error(e.what());
  }
  return true;
}

std::string make_bridge_key() {
  // sodium_init() returns 1 when the library is already initialised, so only a negative result is
  // a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // 32 bytes make 64 hex digits, plus one place for the terminating zero.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  std::string key(hex);
  sodium_memzero(hex, sizeof hex);
  return key;
}

json answer_json(const Outcome<json>& outcome) {
  if (!outcome) return json{{"err", outcome.error()}};
  return json{{"ok", *outcome}};
}

std::string to_script_json(const json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, json::error_handler_t::replace);
}

}  // namespace nb
