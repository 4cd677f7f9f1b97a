// Between the page's requests and libsoup messages: one hop of a request
// as a message (method, URL, the prepared headers exactly, the body), and
// the parts of a response the page and the redirect check read.
#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/base/glib_ptr.h"
#include "host/services/http/request_record.h"

namespace nb::http {

// Nothing when libsoup cannot take `url`. libsoup follows no redirect of
// the message itself: the engine checks every hop first.
GObjectPtr<SoupMessage> make_message(const std::string& method, const std::string& url, const HeaderList& headers,
                                     const std::vector<std::uint8_t>* body);

// Whether libsoup sends `message` to the scheme, host and port of `url`
// (the URL the allow-list checked).
bool targets(SoupMessage* message, const RequestUrl& url);

// The response headers as the page sees them: lower-case names, and no
// value that was not valid UTF-8.
nlohmann::json response_headers(SoupMessage* message);

// The first non-empty Location of the response.
std::optional<std::string> location_of(SoupMessage* message);

}  // namespace nb::http
