// What a release's signature vouches for beyond its bytes: the trusted
// comment "nebulark-companion <version> <target>-<arch>" that packaging
// signs. An old signed archive cannot be offered as a new one, nor an
// archive of another platform installed here.
#pragma once

#include <optional>
#include <string_view>

#include "host/base/outcome.h"
#include "host/services/updater/semver.h"

namespace nb::updater {

inline constexpr std::string_view kProductToken = "nebulark-companion";

struct SignedRelease {
  Semver version;
};

// Reads a trusted comment; nothing when it does not name this product and
// platform.
std::optional<SignedRelease> read_signed_release(std::string_view trusted_comment);

struct ReleaseRule {
  const Semver* offered;  // the version the manifest offered; null: any
  const Semver& running;  // the installed version
};

// Whether the release a trusted comment describes may replace the running
// one: it names this product and platform, equals the offered version, and
// is newer than the running one.
Outcome<Done> check_signed_release(std::string_view trusted_comment, const ReleaseRule& rule);

}  // namespace nb::updater
