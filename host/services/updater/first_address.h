// The first address of the updater's GET: http or https with a host, parsed
// once, as the request will be sent. Every hop after it follows the HTTP
// service's hop rule (host/services/http/hop_rule.h).
#pragma once

#include <string_view>

#include "host/base/outcome.h"
#include "host/services/http/url_scope.h"

namespace nb::updater {

Outcome<http::RequestUrl> first_address(std::string_view url);

}  // namespace nb::updater
