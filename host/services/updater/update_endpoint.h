// Where the updater asks for a new version: the values that fill the endpoint
// placeholders on this build, the platform keys of a release manifest, the
// check URL and the rule that endpoints and downloads use a secure transport.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/base/outcome.h"

namespace nb::updater {

inline constexpr std::string_view kTarget = "linux";
inline constexpr std::string_view kArch = "x86_64";
inline constexpr std::string_view kBundleType = "appdir";

// The endpoint the program uses, below the backend base URL.
std::string default_endpoint(std::string_view backend_url);

// Keys looked up in a manifest's `platforms`, in order:
// "<target>-<arch>-<bundle type>" then "<target>-<arch>".
std::vector<std::string> platform_keys();

// Every control character and "+" percent-encoded; the rest kept.
std::string encode_version(std::string_view version);

struct EndpointValues {
  std::string version;  // unencoded
  std::string target{kTarget};
  std::string arch{kArch};
  std::string bundle_type{kBundleType};
};

// Fills the placeholders of `endpoint` and checks the result parses as a URL;
// a parse failure gives the URL parser's text.
Outcome<std::string> build_check_url(std::string_view endpoint, const EndpointValues& values);

// Start-up rule: only https, except plain http to a loopback host when
// `development_build` (so the local game server can serve updates). Gives
// the start-up failure text for the first endpoint that breaks it.
Outcome<Done> validate_endpoints(const std::vector<std::string>& endpoints, bool development_build);

// The same rule for the download URL a manifest names, checked before it is
// fetched: "The update download URL must use https" otherwise.
Outcome<Done> validate_download_url(const std::string& url, bool development_build);

}  // namespace nb::updater
