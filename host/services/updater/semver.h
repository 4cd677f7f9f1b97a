// Semantic versions (semver.org 2.0.0), ordered as the updater compares them:
// major, minor, patch, pre-release, then build metadata as the last tie-break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

struct Semver {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers
  std::vector<std::string> build;  // dot-separated identifiers

  static std::optional<Semver> parse(std::string_view text);
  std::string to_string() const;
};

// <0, 0, >0 like strcmp.
int compare(const Semver& a, const Semver& b);

}  // namespace nb
