// data: URLs, answered by the host without any network access. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/outcome.h"

namespace nb::http {

struct DataUrl {
  std::string media_type;  // "text/plain;charset=US-ASCII" when the URL names none
  std::vector<std::uint8_t> body;
};

// The decoded URL, or the failure text for the page ("failed to process data
// url", "failed to decode data url into bytes").
Outcome<DataUrl> decode_data_url(std::string_view url);

}  // namespace nb::http
