// The update service's working part, without the shell: checks hand out
// handles to offered updates; a handle is downloaded, verified and installed
// into the application directory. Blocking; callers run it off the main
// thread. Safe to use from several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/services/updater/app_dir_install.h"
#include "host/services/updater/http_get.h"
#include "host/base/outcome.h"
#include "host/services/updater/update_check.h"
#include "host/services/updater/update_download.h"

namespace nb::updater {

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;       // Base64 of a minisign public-key file
  std::string current_version;  // the running version
  std::filesystem::path executable;  // the running executable, read at start-up
  Elevate elevate;
  bool development_build = false;  // plain http to loopback allowed for downloads
};

class Updater {
 public:
  explicit Updater(UpdaterConfig config);

  // The update record ({rid, currentVersion, version, date, body, rawJson})
  // or null when there is nothing newer.
  Outcome<nlohmann::json> check();

  // Downloads the update behind `rid`, verifies its signature and installs it.
  Outcome<Done> download_and_install(std::uint64_t rid, const ProgressSink& progress);

  // Forgets the update behind `rid`; false when there is none.
  bool close(std::uint64_t rid);

 private:
  struct Pending {
    Offer offer;
    std::filesystem::path app_dir;
  };

  RequestSettings request_settings() const;

  UpdaterConfig config_;
  std::mutex mutex_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, std::shared_ptr<const Pending>> pending_;
};

}  // namespace nb::updater
