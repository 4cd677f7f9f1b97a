// The contract between page-callable operations and the call bridge.
// Portable: no GTK or WebKit here, so services can be unit tested with plain callbacks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/base/outcome.h"

namespace nb {

using json = nlohmann::json;

// Answers one call exactly once, with a JSON value or one error text for the
// page. Safe to move to and call from any thread:
// the bridge's sink hands the outcome to the main loop itself.
class Reply {
 public:
  using Sink = std::function<void(Outcome<json>)>;

  Reply() = default;
  explicit Reply(Sink sink) : sink_(std::make_shared<Sink>(std::move(sink))) {}

  void ok(json value = nullptr) { finish(Outcome<json>{std::move(value)}); }
  void error(std::string text) { finish(Outcome<json>{Failure{std::move(text)}}); }
  void finish(Outcome<json> outcome) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    (*sink)(std::move(outcome));
  }
  // A step that gives nothing back answers null.
  void finish(const Outcome<Done>& outcome) { outcome ? ok() : error(outcome.error()); }
  bool answered() const { return !sink_; }

 private:
  std::shared_ptr<Sink> sink_;
};

// Host-to-page message stream for one call (progress events). Messages arrive
// at the page in the order sent; callable from any thread.
class Channel {
 public:
  using Sink = std::function<void(json)>;

  Channel() = default;
  explicit Channel(Sink sink) : sink_(std::make_shared<Sink>(std::move(sink))) {}

  void send(json message) const {
    if (sink_) (*sink_)(std::move(message));
  }
  bool valid() const { return sink_ != nullptr; }

 private:
  std::shared_ptr<Sink> sink_;
};

// Who is calling: the window label the page runs in and the page's URL.
struct CallContext {
  std::string window_label;
  std::string page_url;
  // Turns a channel reference found in the arguments into a Channel; an
  // invalid reference gives an invalid Channel.
  std::function<Channel(const json& ref)> open_channel;
};

using OperationHandler =
    std::function<void(const json& args, const CallContext& context, Reply reply)>;

// Where the services and the program's rooms register the handlers of the
// operations the page may call, by name.
class OperationRegistry {
 public:
  virtual ~OperationRegistry() = default;
  virtual void add(std::string name, OperationHandler handler) = 0;
};

}  // namespace nb
