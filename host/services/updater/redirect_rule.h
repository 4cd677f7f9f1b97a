// Which addresses the updater's GET may ask: http and https only, and after
// starting on https nothing but https, redirects included (plain http is only
// ever configured in development builds, for loopback).
#pragma once

#include <string>
#include <string_view>

#include "host/base/outcome.h"

namespace nb::updater {

// `url` parsed and checked as the first address of a GET; the URL as it
// will be sent.
Outcome<std::string> first_address(std::string_view url);

// Where a redirect from `from` with `location` (absolute or relative) leads,
// or why it may not be followed. `started_secure`: the first address was https.
Outcome<std::string> redirect_target(std::string_view from, std::string_view location,
                                     bool started_secure);

}  // namespace nb::updater
