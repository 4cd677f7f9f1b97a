#include "host/services/updater/updater.h"

#include "host/services/updater/app_dir.h"
#include "host/services/updater/minisign_verify.h"

namespace nb::updater {

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

std::string Updater::user_agent() const { return "nebulark-updater/" + config_.current_version; }

Outcome<nlohmann::json> Updater::check(const CheckOptions& options) {
  auto app_dir = app_dir_of(config_.executable);
  if (!app_dir) return app_dir.failure();

  CheckRequest request{config_.endpoints, config_.current_version, options.settings,
                       options.target, options.allow_downgrades};
  request.settings.user_agent = user_agent();
  auto result = check_for_update(request);
  if (!result) return result.failure();
  if (!*result) return nlohmann::json(nullptr);

  Offer& offer = **result;
  nlohmann::json record = {
      {"currentVersion", config_.current_version},
      {"version", offer.manifest.version_text},
      {"date", offer.manifest.pub_date ? nlohmann::json(format_rfc3339(*offer.manifest.pub_date))
                                       : nlohmann::json(nullptr)},
      {"body", offer.manifest.notes ? nlohmann::json(*offer.manifest.notes)
                                    : nlohmann::json(nullptr)},
      {"rawJson", offer.manifest.raw},
  };
  auto pending = std::make_shared<const Pending>(
      Pending{std::move(offer), request.settings, std::move(*app_dir)});
  std::lock_guard lock(mutex_);
  std::uint64_t rid = next_rid_++;
  pending_.emplace(rid, std::move(pending));
  record["rid"] = rid;
  return record;
}

Outcome<Done> Updater::download_and_install(std::uint64_t rid, const RequestSettings& extra,
                                            const ProgressSink& progress) {
  std::shared_ptr<const Pending> pending;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(rid);
    if (it == pending_.end()) return Failure{"resource id " + std::to_string(rid) + " is invalid"};
    pending = it->second;
  }
  RequestSettings settings = pending->settings;
  settings.headers.insert(settings.headers.end(), extra.headers.begin(), extra.headers.end());
  if (extra.timeout) settings.timeout = extra.timeout;

  auto bytes = download_update(pending->offer.download.url, settings, progress);
  if (!bytes) return bytes.failure();
  // Nothing reaches the disk before the signature holds.
  auto verified = verify_minisign(*bytes, config_.public_key, pending->offer.download.signature);
  if (!verified) return verified;
  return install_app_archive(*bytes, pending->app_dir, config_.elevate);
}

void Updater::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  pending_.erase(rid);
}

}  // namespace nb::updater
