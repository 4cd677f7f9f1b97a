// The release manifest an update endpoint returns, and the choice of the
// download (URL and signature) for this build.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/base/outcome.h"
#include "host/services/updater/rfc3339.h"
#include "host/services/updater/semver.h"

namespace nb::updater {

struct Download {
  std::string url;
  std::string signature;  // Base64 of a minisign signature file
};

struct ReleaseManifest {
  Semver version;
  std::string version_text;  // as offered, leading "v"s removed
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // Static form: by platform key. Absent in the dynamic form, which carries
  // its download at the top level instead.
  std::optional<std::map<std::string, Download>> platforms;
  std::optional<Download> download;
  nlohmann::json raw;
};

// Reads a manifest; the failure names the field at fault.
Outcome<ReleaseManifest> read_manifest(const nlohmann::json& body);

// The download for the first platform key present (static form) or the
// top-level one (dynamic form).
Outcome<Download> choose_download(const ReleaseManifest& manifest);

}  // namespace nb::updater
