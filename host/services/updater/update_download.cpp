/*
 * Fetches the archive into one string with two callbacks handed to the HTTP request: one looks at
 * the response head and prepares the buffer, the other reports and appends each piece of the body.
 * They share the buffer and the parsed length, which the first event reports as null when none was
 * usable.
 */
#include "host/services/updater/update_download.h"

#include <algorithm>
#include <charconv>

#include "host/services/updater/update_limits.h"

namespace nb::updater {

std::optional<std::uint64_t> usable_content_length(std::string_view value) {
  for (char c : value)
    if (c < 0x21 || c > 0x7E) return std::nullopt;
  // from_chars takes no leading plus, so one is dropped here: "+12" gives 12, while "++12" and a
  // lone "+" give nothing.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

Outcome<std::string> download_update(const std::string& url, const RequestSettings& settings,
                                     const ProgressSink& progress) {
  std::string buffer;
  bool started = false;
  nlohmann::json length = nullptr;
  auto check_head = [&](const ResponseHead& head) {
    if (head.status < 200 || head.status > 299) return false;
    if (const std::string* value = head.header("Content-Length"))
      if (auto n = usable_content_length(*value)) {
        length = *n;
        // The cap keeps a large declared length from reserving more than the archive limit.
        buffer.reserve(std::min(*n, kArchiveMaxBytes));
      }
    return true;
  };
  auto on_chunk = [&](std::string_view chunk) {
    if (chunk.empty()) return;
    // Started waits for the first non-empty chunk, so an empty body reports only Finished.
    if (!started) {
      started = true;
      progress({{"event", "Started"}, {"data", {{"contentLength", length}}}});
    }
    progress({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
    buffer.append(chunk);
  };
  static const BodyLimit limit{kArchiveMaxBytes, "The update archive is larger than 512 MiB"};
  auto head = http_get(url, settings, "application/octet-stream", limit, check_head, on_chunk);
  if (!head) return head.failure();
  if (head->status < 200 || head->status > 299)
    return Failure{"Download request failed with status: " + status_text(head->status)};
  progress({{"event", "Finished"}});
  return buffer;
}

}  // namespace nb::updater
