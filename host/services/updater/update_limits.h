// The updater's limits, in one place. The update server and the path to it
// are not trusted: an endless or oversized answer must end with an error,
// not fill memory or disk, and a stalled transfer must not hang forever.
#pragma once

#include <chrono>
#include <cstdint>

namespace nb::updater {

inline constexpr std::uint64_t kManifestMaxBytes = 1ull << 20;        // 1 MiB
inline constexpr std::uint64_t kArchiveMaxBytes = 512ull << 20;       // 512 MiB
inline constexpr std::uint64_t kSignatureMaxBytes = 64ull << 10;      // a .sig file is < 1 KiB

inline constexpr std::chrono::seconds kConnectTimeout{30};
// A transfer slower than this for that long is abandoned.
inline constexpr std::uint64_t kLowSpeedBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kLowSpeedTime{60};

inline constexpr std::uint64_t kUnpackMaxBytes = 2ull << 30;  // 2 GiB of content
inline constexpr std::uint64_t kUnpackMaxEntries = 100'000;

}  // namespace nb::updater
