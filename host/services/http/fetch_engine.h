// The page's requests in flight: the handle table (request handles and
// response-body handles, one table, locked only briefly) and one worker thread
// running libcurl's multi interface. Bodies stream for real: a transfer is
// paused until the page asks for its next piece, so the host never holds a
// whole body. Every call answers through its Reply, from the worker thread.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/services/http/cookie_jar.h"
#include "host/services/http/request_record.h"
#include "host/shell/operation.h"

namespace nb::http {

struct Transfer;

class FetchEngine {
 public:
  explicit FetchEngine(CookieJar& jar);
  // Ends every transfer (pending calls fail with "Request canceled").
  ~FetchEngine();
  FetchEngine(const FetchEngine&) = delete;
  FetchEngine& operator=(const FetchEngine&) = delete;

  // Stores a prepared request; nothing is sent yet.
  std::uint32_t add_request(PreparedRequest request);
  // Performs the request; answers with the response record once the head of
  // the final response is in, or with the failure text.
  void send(std::uint32_t rid, Reply reply);
  // Answers with the next piece followed by 0, or the single byte 1 at the end.
  void read_body(std::uint32_t rid, Reply reply);
  void cancel(std::uint32_t rid, Reply reply);
  void cancel_body(std::uint32_t rid, Reply reply);

 private:
  friend struct Transfer;
  using TransferPtr = std::shared_ptr<Transfer>;
  using HandleTable = std::unordered_map<std::uint32_t, TransferPtr>;

  void post(std::function<void()> task);
  void run();
  void begin(const TransferPtr& transfer);
  bool deliver_head(Transfer& transfer);
  void pump(Transfer& transfer);
  void finish(Transfer& transfer, CURLcode result);
  void close(Transfer& transfer, const std::string& failure);
  void detach(Transfer& transfer);
  void erase_body(std::uint32_t body_id);
  std::uint32_t next_id_locked();
  // Removes and returns the transfer under `rid`, or nothing.
  TransferPtr take(HandleTable& table, std::uint32_t rid);

  CookieJar& jar_;
  CURLM* multi_ = nullptr;

  std::mutex table_mutex_;
  std::uint32_t last_id_ = 0;
  HandleTable requests_;
  HandleTable bodies_;

  std::mutex task_mutex_;
  std::vector<std::function<void()>> tasks_;
  bool stopping_ = false;

  std::set<TransferPtr> active_;  // worker only
  std::thread worker_;
};

}  // namespace nb::http
