// The handles the page holds for its requests: request handles and
// response-body handles, one numbering (unsigned 32-bit, never 0, never two
// alike at once), each naming the transfer it belongs to. Locked only while
// a handle is added, looked up or removed; the page's calls and the worker
// thread share it. Portable.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace nb::http {

template <typename Transfer>
class HandleTable {
 public:
  using Ptr = std::shared_ptr<Transfer>;

  std::uint32_t add_request(Ptr transfer) {
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_id_locked();
    requests_[id] = Request{std::move(transfer), false};
    return id;
  }

  // The transfer of a request handle not yet sent, which now counts as sent.
  Ptr claim_request(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(id);
    if (it == requests_.end() || it->second.claimed) return nullptr;
    it->second.claimed = true;
    return it->second.transfer;
  }

  Ptr find_body(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = bodies_.find(id);
    return it == bodies_.end() ? nullptr : it->second;
  }

  Ptr take_request(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(id);
    if (it == requests_.end()) return nullptr;
    Ptr transfer = std::move(it->second.transfer);
    requests_.erase(it);
    return transfer;
  }

  Ptr take_body(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = bodies_.find(id);
    if (it == bodies_.end()) return nullptr;
    Ptr transfer = std::move(it->second);
    bodies_.erase(it);
    return transfer;
  }

  // Turns a request handle into a new body handle for the same transfer;
  // nothing when the request handle is gone (cancelled meanwhile).
  std::optional<std::uint32_t> open_body(std::uint32_t request_id) {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(request_id);
    if (it == requests_.end()) return std::nullopt;
    const std::uint32_t id = next_id_locked();
    bodies_[id] = std::move(it->second.transfer);
    requests_.erase(it);
    return id;
  }

  // False when the handle was already gone.
  bool erase_request(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    return requests_.erase(id) > 0;
  }

  void erase_body(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    bodies_.erase(id);
  }

  void clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    bodies_.clear();
  }

 private:
  struct Request {
    Ptr transfer;
    bool claimed = false;  // send was called
  };

  std::uint32_t next_id_locked() {
    do {
      ++last_id_;
    } while (last_id_ == 0 || requests_.contains(last_id_) || bodies_.contains(last_id_));
    return last_id_;
  }

  std::mutex mutex_;
  std::uint32_t last_id_ = 0;
  std::unordered_map<std::uint32_t, Request> requests_;
  std::unordered_map<std::uint32_t, Ptr> bodies_;
};

}  // namespace nb::http
