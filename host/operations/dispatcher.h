// The portable half of the call bridge: one message text from a page in, the
// key check, the lookup in the operation table (which holds each operation's
// permission) and the call out. The WebKit
// glue (page_bridge_webkit.cpp) feeds it and carries the answers back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/operations/operation_table.h"

namespace nb {

// Where a message came from.
struct CallSite {
  std::string window_label;
  std::string page_url;  // the URL of the top-level page of that window
};

class Dispatcher {
 public:
  using Deliver = std::function<void(std::int64_t channel_id, json message)>;
  using Report = std::function<void(const std::string& line)>;

  // `report` receives the one line written for a dropped call; by default it
  // goes to standard error.
  Dispatcher(const OperationTable& table, std::string key, Report report = {});

  // Handles the message text {cmd, args, key}. Returns false when the call is
  // dropped (not a call, or a missing or wrong key): `reply` then stays
  // unanswered. Otherwise `reply` is answered exactly once, now or later.
  // `deliver` carries channel messages of this call to the page, in order.
  bool dispatch(std::string_view message, const CallSite& site, Reply reply,
                Deliver deliver) const;

 private:
  bool key_matches(const json& key) const;

  const OperationTable& table_;
  std::string key_;
  Report report_;
};

// A fresh random key for this run: 32 bytes from the system's CSPRNG, in hex.
std::string make_bridge_key();

// The wire form of an answer: {"ok": value} or {"err": text}.
json answer_json(const Outcome<json>& outcome);

// JSON text safe to embed in a script: non-ASCII escaped, invalid UTF-8
// replaced.
std::string to_script_json(const json& value);

}  // namespace nb
