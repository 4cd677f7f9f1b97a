#include "host/services/http/fetch_engine.h"

#include <algorithm>
#include <string_view>

#include "host/base/utf8.h"
#include "host/services/http/curl_request.h"
#include "host/services/http/header_rules.h"
#include "host/services/http/reason_phrase.h"

namespace nb::http {

namespace {

constexpr std::string_view kCanceled = "Request canceled";
// Pieces handed to the page: whatever has arrived when the network goes
// quiet, at most about this much.
constexpr std::size_t kPieceSize = 64 * 1024;

json piece(const std::uint8_t* data, std::size_t length) {
  json bytes = json::array();
  auto& array = bytes.get_ref<json::array_t&>();
  array.reserve(length + 1);
  for (std::size_t i = 0; i < length; ++i) array.emplace_back(data[i]);
  array.emplace_back(0);  // a piece follows
  return bytes;
}

json end_of_body() { return json::array({1}); }

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

struct Transfer {
  FetchEngine* engine = nullptr;
  std::uint32_t request_id = 0;
  std::uint32_t body_id = 0;
  PreparedRequest request;
  bool sent = false;  // under the table lock

  // Everything below belongs to the worker thread.
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  Reply send_reply;
  Reply read_reply;
  HeaderList headers;
  bool sets_cookie = false;
  std::optional<std::string> location;  // of the head being read, as sent
  std::optional<std::string> refused;    // a redirect hop off the allow-list
  bool redirecting = false;  // in the head or body of a redirect being followed
  bool head_delivered = false;
  bool cancelled = false;
  bool ended = false;
  bool closed = false;
  std::optional<std::string> failure;
  std::size_t local_offset = 0;
  std::vector<std::uint8_t> piece;  // gathered for the waiting read

  void flush_piece() {
    if (piece.empty() || read_reply.answered()) return;
    read_reply.ok(nb::http::piece(piece.data(), piece.size()));
    piece.clear();
  }

  // Whether the Location of the head just read leads somewhere allowed;
  // when not, `refused` holds the failure text.
  bool hop_allowed() {
    char* current = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
    auto hop = resolve_location(current ? current : request.url, *location);
    const std::string& shown = hop ? *hop : *location;
    if (hop && request.scope && request.scope->allows(*hop)) return true;
    refused = "url not allowed on the configured scope: " + shown;
    return false;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
};

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
  auto& t = *static_cast<Transfer*>(self);
  const size_t length = size * count;
  if (t.head_delivered) return length;  // trailers
  std::string_view line = trim(std::string_view(data, length));
  if (line.starts_with("HTTP/")) {  // a new response: a redirect's or a 1xx's head ended
    t.headers.clear();
    t.location.reset();
    t.redirecting = false;
    return length;
  }
  if (line.empty()) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200) return length;
    // libcurl follows any 3xx with a Location; each hop is checked against
    // the allow-list before it does.
    if (follows_redirects(t.request) && code / 100 == 3 && t.location && !t.hop_allowed()) return 0;
    t.redirecting = follows_redirects(t.request) && code / 100 == 3 && code != 304 && t.location;
    if (!t.redirecting && !t.engine->deliver_head(t)) return 0;
    return length;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  std::string name = ascii_lower(trim(line.substr(0, colon)));
  std::string_view value = trim(line.substr(colon + 1));
  // The first Location counts, as for libcurl, whatever its bytes.
  if (name == "location" && !t.location && !value.empty()) t.location = std::string(value);
  if (name == "set-cookie") t.sets_cookie = true;
  if (is_valid_utf8(value)) t.headers.emplace_back(std::move(name), std::string(value));
  return length;
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto& t = *static_cast<Transfer*>(self);
  const size_t length = size * count;
  if (t.redirecting) return length;
  if (!t.head_delivered && !t.engine->deliver_head(t)) return 0;
  // No read waiting: hold the transfer; libcurl hands this data over again
  // once it is resumed.
  if (t.read_reply.answered()) return CURL_WRITEFUNC_PAUSE;
  t.piece.insert(t.piece.end(), data, data + length);
  if (t.piece.size() >= kPieceSize) t.flush_piece();
  return length;
}

FetchEngine::FetchEngine(CookieJar& jar) : jar_(jar) {
  multi_ = curl_multi_init();
  worker_ = std::thread([this] { run(); });
}

FetchEngine::~FetchEngine() {
  {
    std::lock_guard lock(task_mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  worker_.join();
  curl_multi_cleanup(multi_);
}

std::uint32_t FetchEngine::next_id_locked() {
  do {
    ++last_id_;
  } while (last_id_ == 0 || requests_.contains(last_id_) || bodies_.contains(last_id_));
  return last_id_;
}

std::uint32_t FetchEngine::add_request(PreparedRequest request) {
  auto transfer = std::make_shared<Transfer>();
  transfer->engine = this;
  transfer->request = std::move(request);
  std::lock_guard lock(table_mutex_);
  transfer->request_id = next_id_locked();
  requests_[transfer->request_id] = transfer;
  return transfer->request_id;
}

void FetchEngine::send(std::uint32_t rid, Reply reply) {
  TransferPtr transfer;
  {
    std::lock_guard lock(table_mutex_);
    auto it = requests_.find(rid);
    if (it != requests_.end() && !it->second->sent) {
      transfer = it->second;
      transfer->sent = true;
    }
  }
  if (!transfer) return reply.error("invalid request handle " + std::to_string(rid));
  post([this, transfer, reply = std::move(reply)]() mutable {
    transfer->send_reply = std::move(reply);
    if (transfer->cancelled) return transfer->send_reply.error(std::string(kCanceled));
    begin(transfer);
  });
}

void FetchEngine::read_body(std::uint32_t rid, Reply reply) {
  TransferPtr transfer;
  {
    std::lock_guard lock(table_mutex_);
    if (auto it = bodies_.find(rid); it != bodies_.end()) transfer = it->second;
  }
  if (!transfer) return reply.error("invalid response body handle " + std::to_string(rid));
  post([this, transfer, reply = std::move(reply)]() mutable {
    if (!transfer->read_reply.answered()) return reply.error("a read of this body is already waiting");
    transfer->read_reply = std::move(reply);
    pump(*transfer);
  });
}

FetchEngine::TransferPtr FetchEngine::take(HandleTable& table, std::uint32_t rid) {
  std::lock_guard lock(table_mutex_);
  auto it = table.find(rid);
  if (it == table.end()) return nullptr;
  TransferPtr transfer = std::move(it->second);
  table.erase(it);
  return transfer;
}

void FetchEngine::cancel(std::uint32_t rid, Reply reply) {
  TransferPtr transfer = take(requests_, rid);
  if (!transfer) return reply.error("invalid request handle " + std::to_string(rid));
  post([this, transfer] {
    transfer->cancelled = true;
    transfer->send_reply.error(std::string(kCanceled));
    detach(*transfer);
  });
  reply.ok();
}

void FetchEngine::cancel_body(std::uint32_t rid, Reply reply) {
  TransferPtr transfer = take(bodies_, rid);
  if (!transfer) return reply.error("invalid response body handle " + std::to_string(rid));
  post([this, transfer] {
    transfer->closed = true;
    transfer->read_reply.error(std::string(kCanceled));
    detach(*transfer);
  });
  reply.ok();
}

void FetchEngine::post(std::function<void()> task) {
  {
    std::lock_guard lock(task_mutex_);
    tasks_.push_back(std::move(task));
  }
  curl_multi_wakeup(multi_);
}

void FetchEngine::run() {
  for (;;) {
    std::vector<std::function<void()>> batch;
    bool stop;
    {
      std::lock_guard lock(task_mutex_);
      batch.swap(tasks_);
      stop = stopping_;
    }
    for (auto& task : batch) task();
    if (stop) break;
    int running = 0;
    curl_multi_perform(multi_, &running);
    // What arrived during this round goes out now rather than waiting for more.
    for (const auto& transfer : active_) transfer->flush_piece();
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* raw = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
      auto it = std::find_if(active_.begin(), active_.end(),
                             [raw](const TransferPtr& t) { return t.get() == raw; });
      if (it == active_.end()) continue;
      TransferPtr keep = *it;
      finish(*keep, message->data.result);
    }
    // New work wakes the poll (curl_multi_wakeup), so an idle engine sleeps
    // instead of waking every second.
    curl_multi_poll(multi_, nullptr, 0, active_.empty() ? 60000 : 1000, nullptr);
  }
  auto remaining = active_;
  for (const auto& transfer : remaining) {
    transfer->send_reply.error(std::string(kCanceled));
    transfer->read_reply.error(std::string(kCanceled));
    detach(*transfer);
  }
  std::lock_guard lock(table_mutex_);
  requests_.clear();
  bodies_.clear();
}

void FetchEngine::begin(const TransferPtr& transfer) {
  Transfer& t = *transfer;
  if (t.request.local) {
    deliver_head(t);
    return;
  }
  t.easy = curl_easy_init();
  if (!t.easy) return t.send_reply.error("failed to create an HTTP transfer");
  t.header_list = configure_easy(t.easy, t.request, jar_.share());
  curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, t.error);
  curl_easy_setopt(t.easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(t.easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
  active_.insert(transfer);
  curl_multi_add_handle(multi_, t.easy);
}

// Turns the request handle into a body handle and answers the send. False
// when the request was cancelled meanwhile (the cancel wins).
bool FetchEngine::deliver_head(Transfer& t) {
  if (t.head_delivered) return true;
  {
    std::lock_guard lock(table_mutex_);
    auto it = requests_.find(t.request_id);
    if (it == requests_.end()) {
      t.cancelled = true;
      t.send_reply.error(std::string(kCanceled));
      return false;
    }
    t.body_id = next_id_locked();
    bodies_[t.body_id] = it->second;
    requests_.erase(it);
  }
  t.head_delivered = true;
  if (t.sets_cookie) jar_.changed();

  long status = 200;
  std::string url = t.request.url;
  json headers = json::array();
  if (t.request.local) {
    headers.push_back({"content-type", t.request.local->media_type});
  } else {
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) url = effective;
    for (const auto& [name, value] : t.headers) headers.push_back({name, value});
  }
  t.send_reply.ok(json{{"status", status},
                       {"statusText", reason_phrase(status)},
                       {"url", url},
                       {"headers", std::move(headers)},
                       {"rid", t.body_id}});
  return true;
}

// Answers a waiting read from what is at hand, or lets the transfer run on
// until libcurl has the next piece.
void FetchEngine::pump(Transfer& t) {
  if (t.read_reply.answered()) return;
  if (t.closed) return t.read_reply.error(std::string(kCanceled));
  if (!t.piece.empty()) return t.flush_piece();
  if (t.request.local) {
    const auto& body = t.request.local->body;
    if (t.local_offset < body.size()) {
      std::size_t length = std::min(kPieceSize, body.size() - t.local_offset);
      t.read_reply.ok(piece(body.data() + t.local_offset, length));
      t.local_offset += length;
      return;
    }
    t.ended = true;
  }
  if (t.failure) return close(t, *t.failure);
  if (t.ended) {
    t.read_reply.ok(end_of_body());
    return close(t, {});
  }
  if (t.easy) curl_easy_pause(t.easy, CURLPAUSE_CONT);
}

void FetchEngine::close(Transfer& t, const std::string& failure) {
  if (!failure.empty()) t.read_reply.error(failure);
  t.closed = true;
  erase_body(t.body_id);
  detach(t);
}

void FetchEngine::finish(Transfer& t, CURLcode result) {
  if (result == CURLE_OK) {
    if (!t.head_delivered && !t.cancelled) deliver_head(t);
    t.ended = true;
  } else {
    std::string message = t.refused ? *t.refused
                          : t.error[0] ? std::string(t.error)
                                       : curl_easy_strerror(result);
    if (!t.head_delivered) {
      bool still_pending;
      {
        std::lock_guard lock(table_mutex_);
        still_pending = requests_.erase(t.request_id) > 0;
      }
      t.send_reply.error(still_pending ? message : std::string(kCanceled));
    } else {
      t.failure = message;
    }
  }
  if (t.sets_cookie && !t.head_delivered) jar_.changed();
  detach(t);
  pump(t);
}

void FetchEngine::detach(Transfer& t) {
  if (t.easy) {
    curl_multi_remove_handle(multi_, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  if (t.header_list) {
    curl_slist_free_all(t.header_list);
    t.header_list = nullptr;
  }
  auto it = std::find_if(active_.begin(), active_.end(),
                         [&t](const TransferPtr& p) { return p.get() == &t; });
  if (it != active_.end()) active_.erase(it);
}

void FetchEngine::erase_body(std::uint32_t body_id) {
  std::lock_guard lock(table_mutex_);
  bodies_.erase(body_id);
}

}  // namespace nb::http
