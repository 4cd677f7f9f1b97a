// The page's requests in flight: the handle table (request handles and
// response-body handles, one table, locked only briefly) and one worker
// thread with a GLib main context of its own, where libsoup sends every
// request asynchronously. Bodies stream for real: the response is read only
// when the page asks for its next piece, so the host never holds a whole
// body. Every call answers through its Reply, from the worker thread. An
// idle engine sleeps until a call or the network wakes it.
#pragma once

#include <glib.h>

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
struct ProxyRoute;
class HttpSession;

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
  void run_tasks();
  void run();
  void begin(const TransferPtr& transfer);
  void start_hop(const TransferPtr& transfer);
  void on_head(const TransferPtr& transfer, GInputStream* stream, const GError* error);
  void follow(const TransferPtr& transfer, long status, const std::string& location);
  bool deliver_head(Transfer& transfer);
  void pump(const TransferPtr& transfer);
  void on_piece(Transfer& transfer, gssize length, const GError* error);
  void fail_send(Transfer& transfer, const std::string& failure);
  void close(Transfer& transfer, const std::string& failure);
  void detach(Transfer& transfer);
  void erase_body(std::uint32_t body_id);
  std::uint32_t next_id_locked();
  // Removes and returns the transfer under `rid`, or nothing.
  TransferPtr take(HandleTable& table, std::uint32_t rid);
  std::shared_ptr<HttpSession> session_for(const ProxyRoute& route, bool page_proxy);

  CookieJar& jar_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;

  std::mutex table_mutex_;
  std::uint32_t last_id_ = 0;
  HandleTable requests_;
  HandleTable bodies_;

  std::mutex task_mutex_;
  std::vector<std::function<void()>> tasks_;

  // Worker only.
  std::set<TransferPtr> active_;
  std::shared_ptr<HttpSession> system_session_;
  std::shared_ptr<HttpSession> page_session_;
  int outstanding_ = 0;  // asynchronous calls whose callbacks are still to come
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace nb::http
