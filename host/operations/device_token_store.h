// The page's device token in the desktop's credential store (the Secret
// Service): one item with the attributes service = application identifier and
// account = "device-token". Calls run one at a time, in the order made, and
// never block the caller; each ends with the token (or null), or with the
// credential store's error text.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "host/shell/operation.h"

namespace nb {

class DeviceTokenStore : public std::enable_shared_from_this<DeviceTokenStore> {
 public:
  using Done = std::function<void(Outcome<json>)>;

  static std::shared_ptr<DeviceTokenStore> create(std::string identifier);

  void read(Done done);                      // the token text, or null when none
  void write(std::string token, Done done);  // replaces any stored token
  void remove(Done done);                    // succeeds also when none is stored

 private:
  explicit DeviceTokenStore(std::string identifier) : identifier_(std::move(identifier)) {}

  using Step = std::function<void(Done finish)>;
  void enqueue(Step step, Done done);
  void run_next();

  struct Pending {
    Step step;
    Done done;
  };
  std::string identifier_;
  std::deque<Pending> queue_;
  bool busy_ = false;
};

}  // namespace nb
