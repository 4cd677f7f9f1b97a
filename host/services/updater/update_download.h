// Downloads an update archive into memory, reporting progress events
// ("Started", "Progress", "Finished") as the body arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/services/updater/http_get.h"
#include "host/base/outcome.h"

namespace nb::updater {

using ProgressSink = std::function<void(nlohmann::json event)>;

// A Content-Length value we trust: visible ASCII only, an optional "+" and
// decimal digits, within 64 bits. Anything else counts as no length.
std::optional<std::uint64_t> usable_content_length(std::string_view value);

// The whole body, or the failure text. Nothing is written to disk; a body
// beyond kArchiveMaxBytes ends the download with an error.
Outcome<std::string> download_update(const std::string& url, const RequestSettings& settings,
                                     const ProgressSink& progress);

}  // namespace nb::updater
