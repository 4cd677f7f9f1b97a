// The hash behind the embedded asset table's perfect-hash lookup; shared by the
// generator (which picks the seed) and the generated table.
#pragma once

#include <cstdint>
#include <string_view>

namespace nb {

// FNV-1a, seeded.
constexpr std::uint32_t asset_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 2166136261u ^ (seed * 16777619u);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

}  // namespace nb
