/*
 * Turns a successful check into a numbered handle and later installs the update behind that
 * handle. check() stores the offer together with the application directory; download_and_install()
 * looks it up, checks the URL, downloads, verifies the signature and the signed release, then
 * installs. close() removes the handle, which otherwise stays in the map even after an install.
 * The mutex guards the map and the id counter, while the configuration is only read after
 * construction.
 */
#include "host/services/updater/updater.h"

#include "host/services/updater/app_dir.h"
#include "host/services/updater/minisign_verify.h"
#include "host/services/updater/signed_release.h"
#include "host/services/updater/update_endpoint.h"

namespace nb::updater {

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

RequestSettings Updater::request_settings() const {
  return RequestSettings{"nebulark-updater/" + config_.current_version};
}

Outcome<nlohmann::json> Updater::check() {
  // Finding the application directory first makes a program that has none fail before any request
  // is sent.
  auto app_dir = app_dir_of(config_.executable);
  if (!app_dir) return app_dir.failure();

  auto result =
      check_for_update({config_.endpoints, config_.current_version, request_settings()});
  if (!result) return result.failure();
  if (!*result) return nlohmann::json(nullptr);

  Offer& offer = **result;
  // The record copies what the page needs before the offer is moved into the pending entry below.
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
      Pending{std::move(offer), std::move(*app_dir)});
  std::lock_guard lock(mutex_);
  std::uint64_t rid = next_rid_++;
  pending_.emplace(rid, std::move(pending));
  record["rid"] = rid;
  return record;
}

Outcome<Done> Updater::download_and_install(std::uint64_t rid, const ProgressSink& progress) {
  // Holding a shared pointer keeps the offer alive without the lock, so close() may erase the
  // handle during a long download.
  std::shared_ptr<const Pending> pending;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(rid);
    if (it == pending_.end()) return Failure{"resource id " + std::to_string(rid) + " is invalid"};
    pending = it->second;
  }
  const Download& download = pending->offer.download;
  auto secure = validate_download_url(download.url, config_.development_build);
  if (!secure) return secure;
  auto bytes = download_update(download.url, request_settings(), progress);
  if (!bytes) return bytes.failure();
  // Nothing reaches the disk before the signature holds, and the signature
  // must vouch for the very version that was offered.
  auto comment = verify_minisign(*bytes, config_.public_key, download.signature);
  if (!comment) return comment.failure();
  auto running = Semver::parse(config_.current_version);
  if (!running) return Failure{"invalid current version `" + config_.current_version + "`"};
  auto allowed = check_signed_release(
      *comment, {&pending->offer.manifest.version, *running});
  if (!allowed) return allowed;
  return install_app_archive(*bytes, download.signature, pending->app_dir, config_.elevate);
}

bool Updater::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  // A second close of the same rid finds nothing and returns false.
  return pending_.erase(rid) > 0;
}

}  // namespace nb::updater
