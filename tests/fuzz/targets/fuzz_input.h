// What every fuzz target shares: the input as text, split into fields at NUL
// bytes (the last field takes the rest), and a check that ends the run with
// a report when a property fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace nb::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Exactly `count` fields; missing ones are empty.
inline std::vector<std::string_view> fields(std::string_view input, std::size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    auto zero = input.find('\0');
    if (zero == std::string_view::npos) break;
    out.push_back(input.substr(0, zero));
    input.remove_prefix(zero + 1);
  }
  out.push_back(input);
  out.resize(count);
  return out;
}

[[noreturn]] inline void property_failed(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property failed: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

#define NB_FUZZ_CHECK(condition, detail) \
  do {                                   \
    if (!(condition)) ::nb::fuzz::property_failed(#condition, detail); \
  } while (0)

}  // namespace nb::fuzz
