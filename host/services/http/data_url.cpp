/*
 * Turns a data: URL into a media type and body bytes without any I/O or shared state. The text
 * after the first colon is split at its first comma: the left part gives the type and the base64
 * marker, the right part the body. The body is percent-decoded first and base64-decoded second.
 * Bad base64 fails the whole call, while a bad media type only falls back to the default.
 */
#include "host/services/http/data_url.h"

#include <algorithm>

#include "host/services/http/header_rules.h"

namespace nb::http {
namespace {

constexpr std::string_view kMalformed = "failed to process data url";
constexpr std::string_view kUndecodable = "failed to decode data url into bytes";
constexpr std::string_view kDefaultType = "text/plain;charset=US-ASCII";

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::uint8_t> percent_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or non-hex escape is kept literally: "%41" gives the byte 0x41, "%4" stays two
    // characters.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<std::uint8_t>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(static_cast<std::uint8_t>(text[i]));
    }
  }
  return out;
}

int base64_value(std::uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The forgiving base64 decode of the Infra standard.
bool forgiving_base64(std::vector<std::uint8_t> in, std::vector<std::uint8_t>& out) {
  std::erase_if(in, [](std::uint8_t c) { return is_ascii_space(static_cast<char>(c)); });
  // Padding is dropped only from a length divisible by four, so "YQ==" passes but in "YQ=" the "="
  // stays and is rejected below.
  if (in.size() % 4 == 0) {
    for (int i = 0; i < 2 && !in.empty() && in.back() == '='; ++i) in.pop_back();
  }
  // One leftover character carries six bits, too few for a byte.
  if (in.size() % 4 == 1) return false;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t c : in) {
    int v = base64_value(c);
    if (v < 0) return false;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // Bits left at the end are discarded: "YQ" holds 12 bits, 24 * 64 + 16 = 1552, and 1552 >> 4
    // gives 97, "a".
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return true;
}

bool is_token(std::string_view text) {
  return !text.empty() && is_header_name(text);
}

// A valid "type/subtype[;params]" with the essence lower-cased; the default
// type when it does not parse.
std::string media_type_of(std::string_view text) {
  auto semicolon = text.find(';');
  auto essence = trim(text.substr(0, semicolon));
  auto slash = essence.find('/');
  if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) ||
      !is_token(essence.substr(slash + 1))) {
    return std::string(kDefaultType);
  }
  std::string result = ascii_lower(essence);
  // Parameters are appended unchecked, with their case kept.
  if (semicolon != std::string_view::npos) result += text.substr(semicolon);
  return result;
}

}  // namespace

Outcome<DataUrl> decode_data_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return Failure{std::string(kMalformed)};
  auto input = url.substr(colon + 1);
  // The fragment goes before the comma is sought, so a comma after "#" does not count.
  input = input.substr(0, input.find('#'));
  input = trim(input);
  auto comma = input.find(',');
  if (comma == std::string_view::npos) return Failure{std::string(kMalformed)};
  std::string_view mime = trim(input.substr(0, comma));
  auto body = percent_decode(input.substr(comma + 1));

  bool base64 = false;
  // Only the last parameter can mark base64; in "text/plain;base64;charset=x" the body stays as it
  // is.
  if (auto semicolon = mime.rfind(';'); semicolon != std::string_view::npos) {
    if (ascii_lower(trim(mime.substr(semicolon + 1))) == "base64") {
      base64 = true;
      mime = trim(mime.substr(0, semicolon));
    }
  }
  DataUrl result;
  if (base64 && !forgiving_base64(std::move(body), result.body)) return Failure{std::string(kUndecodable)};
  if (!base64) result.body = std::move(body);

  std::string type(mime);
  // ";charset=utf-8" becomes "text/plain;charset=utf-8"; an empty type gets the default instead.
  if (type.starts_with(';')) type = "text/plain" + type;
  result.media_type = media_type_of(type);
  return result;
}

}  // namespace nb::http
