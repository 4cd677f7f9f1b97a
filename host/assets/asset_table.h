// The embedded page: brotli-compressed files keyed by "/" + path.
// The table itself is generated at build time from the built page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nb {

struct Asset {
  std::string_view key;
  const std::uint8_t* brotli = nullptr;
  std::size_t size = 0;
};

class AssetTable {
 public:
  virtual ~AssetTable() = default;
  // The entry stored under `key` exactly, or nullptr.
  virtual const Asset* find(std::string_view key) const = 0;
};

// The generated table compiled into the executable.
const AssetTable& embedded_assets();

}  // namespace nb
