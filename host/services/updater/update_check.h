// The update check: ask each endpoint in turn for a release manifest, choose
// this build's download, and offer it when its version is newer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/services/updater/http_get.h"
#include "host/base/outcome.h"
#include "host/services/updater/release_manifest.h"

namespace nb::updater {

struct CheckRequest {
  std::vector<std::string> endpoints;
  std::string current_version;  // as configured
  RequestSettings settings;
};

struct Offer {
  ReleaseManifest manifest;
  Download download;
};

// An offer, nothing (no newer version, or the server said 204), or the
// failure text for the page.
Outcome<std::optional<Offer>> check_for_update(const CheckRequest& request);

}  // namespace nb::updater
