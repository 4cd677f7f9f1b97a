/*
 * Keeps a ring of per-second byte counts and compares the sum over the last full window with a
 * fixed minimum. Counts go in through add, and too_slow reads them; each moves the ring forward to
 * the caller's second before touching it, which clears slots left from an earlier lap.
 */
#include "host/services/updater/low_speed_watch.h"

#include <algorithm>

namespace nb::updater {

// With 10 bytes per second over 30 seconds, the minimum is 300 bytes and the ring has 31 slots.
LowSpeedWatch::LowSpeedWatch(std::uint64_t bytes_per_second, std::chrono::seconds window,
                             Clock::time_point start)
    : minimum_(bytes_per_second * static_cast<std::uint64_t>(window.count())),
      window_(std::max<std::int64_t>(window.count(), 1)),
      start_(start),
      buckets_(static_cast<std::size_t>(window_ + 1), 0) {}

std::int64_t LowSpeedWatch::second_of(Clock::time_point now) const {
  return std::max<std::int64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(now - start_).count(), 0);
}

void LowSpeedWatch::advance_to(std::int64_t second) {
  const auto size = static_cast<std::int64_t>(buckets_.size());
  // Seconds nothing was added in count nothing; a long gap clears them all.
  for (std::int64_t s = newest_ + 1; s <= second && s <= newest_ + size; ++s)
    buckets_[static_cast<std::size_t>(s % size)] = 0;
  newest_ = std::max(newest_, second);
}

void LowSpeedWatch::add(std::uint64_t bytes, Clock::time_point now) {
  const std::int64_t second = second_of(now);
  advance_to(second);
  buckets_[static_cast<std::size_t>(second % static_cast<std::int64_t>(buckets_.size()))] += bytes;
}

bool LowSpeedWatch::too_slow(Clock::time_point now) {
  const std::int64_t second = second_of(now);
  if (second < window_) return false;
  advance_to(second);
  // The whole seconds before the one under way.
  std::uint64_t moved = 0;
  // At second 45 with a window of 30, this sums seconds 15 to 44.
  for (std::int64_t s = second - window_; s < second; ++s)
    moved += buckets_[static_cast<std::size_t>(s % static_cast<std::int64_t>(buckets_.size()))];
  return moved < minimum_;
}

}  // namespace nb::updater
