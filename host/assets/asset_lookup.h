// Turns a request for the app origin into a response from the asset table:
// path clean-up, percent-decoding, the index fallbacks, content typing and
// per-request decompression. Portable; the web view's scheme handler feeds it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/assets/asset_table.h"
#include "host/base/app_origin.h"

namespace nb {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The request URL reduced to a path without leading "/" ("index.html" when empty).
std::string asset_request_path(std::string_view url, std::string_view origin = kAppOrigin);

// Decodes %XX escapes; the result is valid UTF-8, with U+FFFD for invalid sequences.
std::string percent_decode_lossy(std::string_view text);

// The content type for an entry's key and decompressed bytes.
std::string asset_content_type(std::string_view key, std::string_view bytes);

AssetResponse respond_to_asset_request(const AssetTable& table, std::string_view url,
                                       std::string_view origin = kAppOrigin);

}  // namespace nb
