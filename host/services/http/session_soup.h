// One libsoup session as the page's requests need it, for one proxy route:
// the shared cookie jar, no headers of libsoup's own choosing (no content
// decoding, so no Accept-Encoding), no I/O time-out (as before, a response
// may take its time), certificate checks left on, enough connections for
// many requests at once, and an http proxy's basic authentication sent up
// front.
// Created and used on the engine's worker thread only.
#pragma once

#include <libsoup/soup.h>

#include <optional>
#include <string>

#include "host/base/glib_ptr.h"
#include "host/services/http/proxy_route.h"

namespace nb::http {

class HttpSession {
 public:
  HttpSession(const ProxyRoute& route, SoupCookieJar* jar);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  SoupSession* get() const { return session_.get(); }
  const std::string& key() const { return key_; }

  // The Proxy-Authorization value for a request to `url`, when it goes
  // through an http proxy with credentials. Plain HTTP requests carry it
  // themselves; libsoup's CONNECT for https requests gets it here.
  std::optional<std::string> proxy_authorization(const std::string& url) const;

 private:
  std::string key_;
  std::optional<std::string> username_;
  std::optional<std::string> password_;
  GObjectPtr<GProxyResolver> resolver_;
  GObjectPtr<SoupSession> session_;
};

// Removes the headers libsoup adds to every request on its own (it asks
// for keep-alive, which HTTP/1.1 has anyway). Connect to "starting".
void strip_added_headers(SoupMessage* message, gpointer);

}  // namespace nb::http
