// The page's requests in flight: their handles (handle_table.h), one worker
// thread where libsoup sends every request asynchronously (worker_glib.h),
// each hop as the hop rule says (hop_rule.h). Bodies stream for real: the
// response is read only when the page asks for its next piece, so the host
// never holds a whole body. Every call answers through its Reply, from the
// worker thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "host/services/http/cookie_jar.h"
#include "host/services/http/handle_table.h"
#include "host/services/http/request_record.h"
#include "host/services/http/transfer_soup.h"
#include "host/services/http/worker_glib.h"
#include "host/shell/operation.h"

namespace nb::http {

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
  using TransferPtr = std::shared_ptr<Transfer>;

  // On the worker.
  void stop_all();
  void begin(const TransferPtr& transfer);
  void start_hop(const TransferPtr& transfer, Hop hop);
  void on_head(const TransferPtr& transfer, GInputStream* stream, const GError* error);
  void follow(const TransferPtr& transfer, Hop next);
  bool deliver_head(Transfer& transfer);
  void pump(const TransferPtr& transfer);
  void on_piece(Transfer& transfer, gssize length, const GError* error);
  void fail_send(Transfer& transfer, const std::string& failure);
  void close(Transfer& transfer, const std::string& failure);
  void detach(Transfer& transfer);
  std::shared_ptr<HttpSession> session_for(const ProxyRoute& route, bool page_proxy);

  CookieJar& jar_;
  HandleTable<Transfer> handles_;

  // Worker only.
  std::set<TransferPtr> active_;
  std::shared_ptr<HttpSession> system_session_;
  std::shared_ptr<HttpSession> page_session_;
  int outstanding_ = 0;  // asynchronous calls whose callbacks are still to come
  bool stopping_ = false;

  Worker worker_;  // last: its thread uses everything above
};

}  // namespace nb::http
