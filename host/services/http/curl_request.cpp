#include "host/services/http/curl_request.h"

#include "host/services/http/header_rules.h"

#include <cstdlib>

namespace nb::http {
namespace {

constexpr long kDefaultRedirects = 10;
// libcurl's receive buffer; larger than its default for fewer, larger pieces.
constexpr long kReceiveBuffer = 64 * 1024;

bool has_header(const HeaderList& headers, std::string_view lower_name) {
  for (const auto& [name, value] : headers) {
    if (ascii_lower(name) == lower_name) return true;
  }
  return false;
}

}  // namespace

bool follows_redirects(const PreparedRequest& request) {
  return !request.max_redirections || *request.max_redirections > 0;
}

curl_slist* configure_easy(CURL* easy, const PreparedRequest& request, CURLSH* cookie_share) {
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Certificate and host-name checks stay on; nothing here may turn them off.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

  const auto& method = request.method;
  if (request.data) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.data->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.data->data());
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (method != "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers = curl_slist_append(headers, line.c_str());
  }
  // Without these libcurl would add headers of its own choosing.
  headers = curl_slist_append(headers, "Expect:");
  if (request.data && !has_header(request.headers, "content-type")) {
    headers = curl_slist_append(headers, "Content-Type:");
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

  if (follows_redirects(request)) {
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    long limit = request.max_redirections ? static_cast<long>(*request.max_redirections) : kDefaultRedirects;
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limit);
  } else {
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  }
  if (request.connect_timeout_ms) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(*request.connect_timeout_ms));
  }
  // Without a proxy of the page's, libcurl uses the system's settings
  // (http_proxy, https_proxy, all_proxy, no_proxy in the environment).
  if (request.proxy) {
    curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy->url.c_str());
    if (request.proxy->username) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxy->username->c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxy->password->c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    if (request.proxy->no_proxy) {
      const char* environment = std::getenv("no_proxy");
      if (!environment) environment = std::getenv("NO_PROXY");
      std::string exempt = no_proxy_within(*request.proxy->no_proxy, environment ? environment : "");
      curl_easy_setopt(easy, CURLOPT_NOPROXY, exempt.c_str());  // libcurl keeps its own copy
    }
  }
  curl_easy_setopt(easy, CURLOPT_SHARE, cookie_share);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // switches the cookie engine on
  return headers;
}

}  // namespace nb::http
