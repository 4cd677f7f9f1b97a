// The standard reason phrases of HTTP status codes: the one table the page's
// responses and the updater's error texts share. Portable.
#pragma once

#include <string_view>

namespace nb::http {

// The standard reason phrase of `status` ("OK", "Not Found"); "" when the
// code has none.
std::string_view reason_phrase(long status);

}  // namespace nb::http
