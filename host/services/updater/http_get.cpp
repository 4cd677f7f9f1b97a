#include "host/services/updater/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <strings.h>

#include "host/services/http/reason_phrase.h"
#include "host/services/updater/update_limits.h"

namespace nb::updater {
namespace {

struct Transfer {
  const HeadCheck* check_head;
  const ChunkSink* on_chunk;
  CURL* curl;
  std::uint64_t max_body;
  ResponseHead head;
  std::uint64_t received = 0;
  bool head_checked = false;
  bool stopped_by_check = false;
  bool too_large = false;
};

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string trim(std::string_view s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    t->head.headers.clear();  // a new response (after a redirect or a 100)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->head.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->head_checked) {
    t->head_checked = true;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->head.status);
    if (*t->check_head && !(*t->check_head)(t->head)) {
      t->stopped_by_check = true;
      return 0;
    }
  }
  const std::size_t n = size * count;
  if (n > t->max_body - t->received) {
    t->too_large = true;
    return 0;
  }
  t->received += n;
  if (*t->on_chunk) (*t->on_chunk)(std::string_view(data, n));
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

const std::string* ResponseHead::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return &v;
  return nullptr;
}

Outcome<ResponseHead> http_get(const std::string& url, const RequestSettings& settings,
                               std::string_view accept, const BodyLimit& limit,
                               const HeadCheck& check_head, const ChunkSink& on_chunk) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Failure{"failed to create the HTTP client"};
  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  auto add = [&](const std::string& line) {
    header_list.reset(curl_slist_append(header_list.release(), line.c_str()));
  };
  add("Accept: " + std::string(accept));

  Transfer t{&check_head, &on_chunk, curl.get(), limit.max_bytes, {}};
  const bool secure = url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Plain http is only ever asked for in development builds (loopback);
  // once on https, a redirect may not leave it.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limit.max_bytes));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(kConnectTimeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(kLowSpeedTime.count()));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // libcurl takes the proxy from the environment.

  CURLcode rc = curl_easy_perform(c);
  if (t.stopped_by_check) return t.head;
  if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED) return Failure{limit.too_large};
  // The first request was https, so only a redirect can have asked for
  // another protocol.
  if (secure && rc == CURLE_UNSUPPORTED_PROTOCOL)
    return Failure{"Refusing a redirect from https to an address that is not https"};
  if (rc != CURLE_OK) return Failure{error[0] ? std::string(error) : curl_easy_strerror(rc)};
  if (!t.head_checked) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.head.status);
    if (check_head) check_head(t.head);
  }
  return t.head;
}

std::string status_text(long status) {
  std::string out = std::to_string(status);
  std::string_view reason = http::reason_phrase(status);
  if (!reason.empty()) out += " " + std::string(reason);
  return out;
}

}  // namespace nb::updater
