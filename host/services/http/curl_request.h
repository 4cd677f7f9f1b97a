// Applies a prepared request to a libcurl easy handle: method and body,
// headers, redirects, time-out, proxy, cookie jar, TLS checks, protocols.
#pragma once

#include <curl/curl.h>

#include "host/services/http/request_record.h"

namespace nb::http {

// The header list it returns must outlive the transfer (free it with
// curl_slist_free_all). `request` must outlive the transfer too: the body is
// not copied.
curl_slist* configure_easy(CURL* easy, const PreparedRequest& request, CURLSH* cookie_share);

// True when libcurl follows redirects for `request`.
bool follows_redirects(const PreparedRequest& request);

}  // namespace nb::http
