// Request-to-response for the embedded page.
#include "host/assets/asset_lookup.h"

#include <brotli/decode.h>

#include <array>
#include <optional>

#include "host/base/utf8.h"

namespace nb {
namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, so the caller can leave a malformed
// escape as it stands.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in 64 KiB steps, because the output size is not known beforehand. Gives nullopt when no
// decoder can be created or the stored stream is corrupt or cut short.
std::optional<std::string> decompress(const Asset& asset) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, 64 * 1024> buffer;
  const std::uint8_t* next_in = asset.brotli;
  std::size_t avail_in = asset.size;
  BrotliDecoderResult result;
  do {
    std::uint8_t* next_out = buffer.data();
    std::size_t avail_out = buffer.size();
    // The decoder advances next_in and avail_in itself, so the next round continues where this one
    // stopped; only the output window is reset.
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out,
                                           nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // The whole input was offered at once, so a result asking for more input means a truncated
  // stream and counts as a failure too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal and needs
// no size check.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Binary formats recognised by their leading bytes.
std::optional<std::string_view> sniff(std::string_view bytes) {
  struct Signature {
    std::string_view magic;
    std::string_view type;
  };
  // The lengths are explicit where the bytes need it: the wasm signature starts with a NUL, and
  // without its length the view would be empty and match every input.
  static constexpr Signature kSignatures[] = {
      {{"\x89PNG\r\n\x1A\n", 8}, "image/png"},
      {{"\xFF\xD8\xFF", 3}, "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"wOFF", "application/font-woff"},
      {"wOF2", "application/font-woff"},
      {{"\0asm", 4}, "application/wasm"},
      {"%PDF-", "application/pdf"},
  };
  for (const auto& s : kSignatures)
    if (starts_with(bytes, s.magic)) return s.type;
  // RIFF is a container shared with other formats. Bytes 4 to 7 hold a size, so the format name is
  // compared at offset 8.
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP")
    return "image/webp";
  return std::nullopt;
}

// Looks at what follows the last dot of the whole key, case-sensitively. A dot in a directory
// counts as well: "/v1.2/page" gives the suffix "2/page", which is not in the table and falls back
// to text/html.
std::string_view type_for_suffix(std::string_view key) {
  auto dot = key.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  std::string_view suffix = key.substr(dot + 1);
  struct Row {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr Row kTable[] = {
      {"css", "text/css"},         {"less", "text/css"},
      {"sass", "text/css"},        {"styl", "text/css"},
      {"csv", "text/csv"},         {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"json", "application/json"}, {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},        {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},    {"txt", "text/plain"},
      {"bin", "application/octet-stream"},
  };
  for (const auto& row : kTable)
    if (row.suffix == suffix) return row.type;
  return "text/html";
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters. A "%" too near the end, or one followed by non-hex
    // characters, is copied literally.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        // Together with the loop's own step this passes three characters: in "a%2Fb" the escape at
        // index 1 yields 2 * 16 + 15 = 47, a "/", and reading resumes at index 4.
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // Validated only after all escapes are decoded, since one character may span several of them, as
  // "%C3%A9" does.
  return make_valid_utf8(bytes);
}

std::string asset_request_path(std::string_view url, std::string_view origin) {
  // Cut before decoding, so an escaped "%3F" or "%23" remains part of the path.
  auto cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  if (starts_with(url, origin)) url.remove_prefix(origin.size());
  if (ends_with(url, "/")) url.remove_suffix(1);
  std::string path = percent_decode_lossy(url);
  // Checked after decoding, so a leading slash written as "%2F" is dropped as well. Only one slash
  // is removed.
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return path;
}

std::string asset_content_type(std::string_view key, std::string_view bytes) {
  // For ".svg" the suffix wins over any signature; for other keys the signature comes first and
  // the suffix is the fallback.
  if (ends_with(key, ".svg")) return std::string(type_for_suffix(key));
  if (auto sniffed = sniff(bytes)) return std::string(*sniffed);
  return std::string(type_for_suffix(key));
}

AssetResponse respond_to_asset_request(const AssetTable& table, std::string_view url,
                                       std::string_view origin) {
  std::string path = asset_request_path(url, origin);
  const Asset* asset = nullptr;
  // The first key present wins. The last candidate is the entry document, so an unknown path is
  // answered with the page and status 200 when the table has one.
  for (const std::string& key :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    if ((asset = table.find(key))) break;
  }
  std::optional<std::string> bytes;
  // A stored entry that fails to decode does not fall through to the next key; it ends in the same
  // 500 as a missing one.
  if (asset) bytes = decompress(*asset);
  if (!bytes) {
    AssetResponse miss;
    miss.status = 500;
    miss.content_type = "text/plain";
    miss.body = "asset not found: " + path;
    return miss;
  }
  AssetResponse response;
  // Typed by the key that matched, not by the requested path, and before the bytes are moved into
  // the body below.
  response.content_type = asset_content_type(asset->key, *bytes);
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  response.body = std::move(*bytes);
  return response;
}

}  // namespace nb
