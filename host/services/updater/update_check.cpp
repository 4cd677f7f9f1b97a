/*
 * Asks the configured endpoints in order for a release manifest and stops at the first one that
 * settles the matter. A 204 answer ends the check with no offer, while a failed request, another
 * status outside 2xx or a manifest that cannot be read moves on to the next endpoint. The accepted
 * manifest then yields this platform's download, and both are moved into the offer if its version
 * is higher than the current one.
 */
#include "host/services/updater/update_check.h"

#include "host/base/outside_json.h"
#include "host/services/updater/update_endpoint.h"
#include "host/services/updater/update_limits.h"

namespace nb::updater {

Outcome<std::optional<Offer>> check_for_update(const CheckRequest& request) {
  if (request.endpoints.empty()) return Failure{"Updater does not have any endpoints set."};
  auto current = Semver::parse(request.current_version);
  if (!current) return Failure{"invalid current version `" + request.current_version + "`"};

  EndpointValues values;
  values.version = request.current_version;

  std::optional<std::string> last_error;
  std::optional<ReleaseManifest> manifest;
  for (const auto& endpoint : request.endpoints) {
    auto url = build_check_url(endpoint, values);
    if (!url) return url.failure();
    std::string body;
    static const BodyLimit limit{kManifestMaxBytes,
                                 "The release manifest is larger than 1 MiB"};
    auto head = http_get(*url, request.settings, "application/json", limit, nullptr,
                         [&](std::string_view chunk) { body.append(chunk); });
    if (!head) {
      last_error = head.error();
      continue;
    }
    if (head->status == 204) return std::optional<Offer>{};
    // This leaves last_error alone, so the general message at the end appears only when no
    // endpoint gave a more specific one.
    if (head->status < 200 || head->status > 299) continue;
    nlohmann::json json;
    try {
      json = parse_outside_json(body, /*allow_exceptions=*/true);
    } catch (const nlohmann::json::exception& e) {
      return Failure{e.what()};
    }
    auto read = read_manifest(json);
    if (!read) {
      last_error = read.error();
      continue;
    }
    // An earlier endpoint's error must go, or the check below would fail despite this manifest.
    last_error.reset();
    manifest = std::move(*read);
    break;
  }
  if (last_error) return Failure{*last_error};
  if (!manifest) return Failure{"Could not fetch a valid release JSON from the remote"};

  // The download is chosen before the versions are compared, so a manifest
  // without this platform fails even when it offers nothing newer.
  auto download = choose_download(*manifest);
  if (!download) return download.failure();

  if (compare(manifest->version, *current) <= 0) return std::optional<Offer>{};
  return std::optional<Offer>{Offer{std::move(*manifest), std::move(*download)}};
}

}  // namespace nb::updater
