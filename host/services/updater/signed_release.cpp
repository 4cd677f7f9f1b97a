/*
 * Splits a signed comment into product, version and platform, then holds the version against the
 * offered and running ones. The check calls the reader first, so the version rules apply only to a
 * release that names this product and platform.
 */
#include "host/services/updater/signed_release.h"

#include <string>

#include "host/services/updater/update_endpoint.h"

namespace nb::updater {

std::optional<SignedRelease> read_signed_release(std::string_view comment) {
  // Exactly three words separated by single blanks.
  auto first = comment.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = comment.find(' ', first + 1);
  // A third blank anywhere refuses the comment, even a trailing one.
  if (second == std::string_view::npos || comment.find(' ', second + 1) != std::string_view::npos)
    return std::nullopt;
  const std::string platform = std::string(kTarget) + "-" + std::string(kArch);
  if (comment.substr(0, first) != kProductToken || comment.substr(second + 1) != platform)
    return std::nullopt;
  // In "p 0.3.0 x" the blanks are at 1 and 7, so 5 characters are taken from 2.
  auto version = Semver::parse(comment.substr(first + 1, second - first - 1));
  if (!version) return std::nullopt;
  return SignedRelease{std::move(*version)};
}

Outcome<Done> check_signed_release(std::string_view trusted_comment, const ReleaseRule& rule) {
  auto release = read_signed_release(trusted_comment);
  if (!release || (rule.offered && compare(release->version, *rule.offered) != 0))
    return Failure{"The signed release is not the offered version"};
  if (compare(release->version, rule.running) <= 0)
    return Failure{"The signed release is not newer than the running version"};
  return Done{};
}

}  // namespace nb::updater
