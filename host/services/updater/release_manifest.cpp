/*
 * Turns the JSON an update endpoint returns into a checked manifest and picks one download from
 * it. A manifest comes in two forms, with a table of platforms or with a single download at the
 * top level, and read_manifest fills exactly one of the two members. Both forms pass through
 * read_entry, so url and signature meet the same checks. choose_download then tells the forms
 * apart by whether the table is set.
 */
#include "host/services/updater/release_manifest.h"

#include "host/base/http_uri.h"
#include "host/services/updater/update_endpoint.h"

namespace nb::updater {
namespace {

using json = nlohmann::json;

bool is_absolute_url(const std::string& url) {
  return g_uri_is_valid(url.c_str(), kHttpUriFlags, nullptr);
}

// Reads an optional string-or-null field; false when it has another type.
bool optional_string(const json& obj, const char* key, std::optional<std::string>& out) {
  // A missing or null field leaves `out` as it was and still counts as success, so callers must
  // pass it in empty.
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

Outcome<Download> read_entry(const json& entry, const std::string& where) {
  if (!entry.is_object()) return Failure{"invalid type for " + where + ": expected an object"};
  Download d;
  // Pairs each field name with the member it fills. The url comes first, so it is the one reported
  // when both are missing.
  for (auto [key, out] : {std::pair{"url", &d.url}, std::pair{"signature", &d.signature}}) {
    auto it = entry.find(key);
    if (it == entry.end()) return Failure{std::string("missing field `") + key + "` in " + where};
    if (!it->is_string())
      return Failure{std::string("invalid type for `") + key + "` in " + where +
                     ": expected a string"};
    *out = it->get<std::string>();
  }
  if (!is_absolute_url(d.url))
    return Failure{"invalid value for `url` in " + where + ": not an absolute URL"};
  return d;
}

}  // namespace

Outcome<ReleaseManifest> read_manifest(const json& body) {
  if (!body.is_object()) return Failure{"invalid type: expected a release manifest object"};
  ReleaseManifest m;
  m.raw = body;

  auto version = body.find("version");
  if (version == body.end()) return Failure{"missing field `version`"};
  if (!version->is_string()) return Failure{"invalid type for `version`: expected a string"};
  std::string text = version->get<std::string>();
  // "v1.2.0" becomes "1.2.0". Text made only of "v"s becomes empty and fails the parse; the
  // message quotes the version as it was offered.
  text.erase(0, text.find_first_not_of('v'));
  auto parsed = Semver::parse(text);
  if (!parsed)
    return Failure{"invalid value for `version`: `" + version->get<std::string>() +
                   "` is not a semantic version"};
  m.version = std::move(*parsed);
  m.version_text = std::move(text);

  if (!optional_string(body, "notes", m.notes))
    return Failure{"invalid type for `notes`: expected a string or null"};

  std::optional<std::string> pub_date;
  if (!optional_string(body, "pub_date", pub_date))
    return Failure{"invalid value for `pub_date`: expected a string or null"};
  if (pub_date) {
    auto date = parse_rfc3339(*pub_date);
    if (!date) return Failure{"invalid value for `pub_date`: " + date.error()};
    m.pub_date = *date;
  }

  auto platforms = body.find("platforms");
  // A null table counts as absent and leads to the dynamic form. An empty object is still the
  // static form: it reads without failure, and choose_download then finds no match.
  if (platforms != body.end() && !platforms->is_null()) {
    // Static form: the top-level url and signature are ignored.
    if (!platforms->is_object()) return Failure{"invalid type for `platforms`: expected an object"};
    std::map<std::string, Download> entries;
    for (auto it = platforms->begin(); it != platforms->end(); ++it) {
      // One faulty entry fails the whole manifest, even when it is for another platform.
      auto entry = read_entry(it.value(), "platform `" + it.key() + "`");
      if (!entry) return entry.failure();
      entries.emplace(it.key(), std::move(*entry));
    }
    m.platforms = std::move(entries);
    return m;
  }

  auto url = body.find("url");
  // Null is treated as missing here, before read_entry would report it as a wrong type.
  if (url == body.end() || url->is_null())
    return Failure{"the `url` field was not set on the updater response"};
  auto signature = body.find("signature");
  if (signature == body.end() || signature->is_null())
    return Failure{"the `signature` field was not set on the updater response"};
  // Wraps the two values in an object of their own so that read_entry can check them like a
  // platform's entry.
  auto entry = read_entry(json{{"url", *url}, {"signature", *signature}}, "the updater response");
  if (!entry) return entry.failure();
  m.download = std::move(*entry);
  return m;
}

Outcome<Download> choose_download(const ReleaseManifest& manifest) {
  // Needs a manifest from read_manifest, which sets the download whenever the table is absent.
  if (!manifest.platforms) return *manifest.download;
  const auto keys = platform_keys();
  // The order of the keys is the order of preference: the first one in the table wins.
  for (const auto& key : keys) {
    auto it = manifest.platforms->find(key);
    if (it != manifest.platforms->end()) return it->second;
  }
  std::string list = "[";
  // Keys a and b give ["a", "b"].
  for (std::size_t i = 0; i < keys.size(); ++i) list += (i ? ", \"" : "\"") + keys[i] + "\"";
  list += "]";
  return Failure{"None of the fallback platforms `" + list +
                 "` were found in the response `platforms` object"};
}

}  // namespace nb::updater
