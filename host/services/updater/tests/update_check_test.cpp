// The update check against a real loopback server: manifest forms, version
// choice, the endpoint loop and the update record.
#include <gtest/gtest.h>

#include "host/services/updater/app_dir.h"
#include "host/services/updater/updater.h"
#include "fixtures.h"
#include "tests/support/loopback_http_server.h"

using namespace nb;
using namespace nb::updater;
using namespace nb::test;
using nlohmann::json;

namespace {

// Runs Updater::check() against manifests served on loopback and compares the offered version, the
// null for no update, or the error. The fixture marks a temporary folder as an application
// directory. endpoint() and check_path() give the same address before and after its placeholders
// are filled in, so a route answers only if the updater fills them as expected. One table tries
// single manifests, another several endpoints in order; other tests look at the record a check
// returns and at a folder without the marker.
class UpdateCheck : public ::testing::Test {
 protected:
  // Without this marker the check gives up before sending anything, as the last test shows.
  UpdateCheck() { write_file(app.path / kAppDirMarker, ""); }

  Updater updater_for(std::vector<std::string> endpoints) {
    return Updater({std::move(endpoints), "", "0.2.0", app.path / "nebulark-companion", nullptr});
  }
  std::string endpoint(const std::string& name) {
    return server.url("/" + name + "/{{target}}/{{arch}}/{{current_version}}");
  }
  // Has to agree with endpoint() and with the version in updater_for(); the fixed linux and x86_64
  // tie these tests to that platform.
  std::string check_path(const std::string& name) { return "/" + name + "/linux/x86_64/0.2.0"; }
  void serve_json(const std::string& name, const json& body, int status = 200) {
    server.route(check_path(name), {status, body.dump()});
  }

  TempDir app;
  LoopbackServer server;
};

json entry() { return {{"url", "https://dl.example.com/a.tar.gz"}, {"signature", "c2ln"}}; }
json linux_manifest(const std::string& version) {
  return {{"version", version}, {"platforms", {{"linux-x86_64", entry()}}}};
}

}  // namespace

TEST_F(UpdateCheck, ManifestTable) {
  const std::string fallback =
      "None of the fallback platforms `[\"linux-x86_64-appdir\", \"linux-x86_64\"]` were found in "
      "the response `platforms` object";
  // Less obvious rows: 0.2.0+1 is offered over 0.2.0 although semantic versioning gives build
  // metadata no rank, and 0.2.0-rc.1 counts as older than 0.2.0. Version 0.1.0 without a linux
  // entry is an error rather than "no update", so a missing platform matters even when the version
  // is old.
  struct Case {
    std::string name;
    json manifest;
    std::optional<std::string> offered;  // version offered; nullopt: null
    std::string error;                   // when not empty, the check fails with this (prefix)
  } cases[] = {
      {"v-prefix", linux_manifest("v0.2.1"), "0.2.1", ""},
      {"many-v", linux_manifest("vv0.2.1"), "0.2.1", ""},
      {"same", linux_manifest("0.2.0"), std::nullopt, ""},
      {"older", linux_manifest("0.1.9"), std::nullopt, ""},
      {"build-metadata", linux_manifest("0.2.0+1"), "0.2.0+1", ""},
      {"pre-release", linux_manifest("0.3.0-beta.1"), "0.3.0-beta.1", ""},
      {"older-pre-release", linux_manifest("0.2.0-rc.1"), std::nullopt, ""},
      {"appdir-key", {{"version", "0.3.0"}, {"platforms", {{"linux-x86_64-appdir", entry()}}}},
       "0.3.0", ""},
      {"other-platform-even-if-older",
       {{"version", "0.1.0"}, {"platforms", {{"darwin-aarch64", entry()}}}}, std::nullopt, fallback},
      {"dynamic", {{"version", "0.3.0"}, {"url", "https://dl.example.com/x"}, {"signature", "s"}},
       "0.3.0", ""},
      {"relative-url", {{"version", "0.3.0"}, {"url", "/a.tar.gz"}, {"signature", "s"}}, std::nullopt,
       "invalid value for `url` in "},
      {"dynamic-no-url", {{"version", "0.3.0"}, {"signature", "s"}}, std::nullopt,
       "the `url` field was not set on the updater response"},
      {"dynamic-no-signature", {{"version", "0.3.0"}, {"url", "https://dl.example.com/x"}},
       std::nullopt, "the `signature` field was not set on the updater response"},
      {"bad-pub-date", {{"version", "0.3.0"}, {"pub_date", "last tuesday"}, {"platforms", {{"linux-x86_64", entry()}}}},
       std::nullopt, "invalid value for `pub_date`: "},
      {"not-semver", linux_manifest("0.3"), std::nullopt, "invalid value for `version`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_json(c.name, c.manifest);
    auto result = updater_for({endpoint(c.name)}).check();
    if (!c.error.empty()) {
      ASSERT_FALSE(result);
      // rfind at position 0 matches only at the start, since some messages go on with details that
      // are not pinned down here.
      EXPECT_EQ(result.error().rfind(c.error, 0), 0u) << result.error();
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    if (!c.offered) {
      EXPECT_TRUE(result->is_null()) << result->dump();
    } else {
      EXPECT_EQ((*result)["version"], *c.offered);
    }
  }
}

TEST_F(UpdateCheck, RecordCarriesTheManifest) {
  json manifest = linux_manifest("v0.3.0");
  manifest["notes"] = "Faster ships";
  // A lower-case t and a trailing zero in the fraction: the record must show T and .25, and keep
  // the offset rather than turn it into UTC.
  manifest["pub_date"] = "2026-05-01t08:00:00.250+02:00";
  serve_json("record", manifest);
  Updater updater = updater_for({endpoint("record")});
  auto first = updater.check();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)["currentVersion"], "0.2.0");
  EXPECT_EQ((*first)["version"], "0.3.0");
  EXPECT_EQ((*first)["date"], "2026-05-01T08:00:00.25+02:00");
  EXPECT_EQ((*first)["body"], "Faster ships");
  // rawJson is the manifest as served, so its version still reads v0.3.0 while the record's own
  // version has lost the v.
  EXPECT_EQ((*first)["rawJson"], manifest);
  auto second = updater.check();
  ASSERT_TRUE(second);
  EXPECT_NE((*first)["rid"], (*second)["rid"]);  // every check makes its own handle

  auto requests = server.seen();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests[0].head.find("Accept: application/json\r\n"), std::string::npos);
  EXPECT_NE(requests[0].head.find("User-Agent: nebulark-updater/0.2.0\r\n"), std::string::npos);

  // Notes and pub_date are optional: without them the check still succeeds, and body and date read
  // as null.
  serve_json("no-notes", linux_manifest("0.3.0"));
  auto bare = updater_for({endpoint("no-notes")}).check();
  ASSERT_TRUE(bare);
  EXPECT_TRUE((*bare)["date"].is_null());
  EXPECT_TRUE((*bare)["body"].is_null());
}

TEST_F(UpdateCheck, EndpointLoop) {
  const std::string no_manifest = "Could not fetch a valid release JSON from the remote";
  serve_json("good", linux_manifest("0.3.0"));
  // Served with a newer version, so that asking this endpoint would turn the expected null into an
  // offer.
  serve_json("after-204", linux_manifest("0.3.0"));
  server.route(check_path("nothing"), {204, ""});
  server.route(check_path("broken"), {500, "oops"});
  server.route(check_path("html"), {200, "<html>"});
  // 200 KB, far below the size limit, but nested 100,000 deep.
  server.route(check_path("deep"), {200, "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}"});
  // Parses as JSON but has neither url nor platforms, so it fails as a manifest, which the loop
  // treats differently from text that does not parse.
  serve_json("bad-manifest", {{"version", "0.3.0"}});
  // Relies on nothing listening on port 1 of the loopback address.
  const std::string refused = "http://127.0.0.1:1/{{current_version}}";

  // A 204 ends the loop with null and an unparsable body ends it with an error, while a 500, an
  // unusable manifest or a failed connection moves on to the next endpoint. When none is left, the
  // manifest's error is reported as itself and a 500 as the general message.
  struct Case {
    std::string name;
    std::vector<std::string> endpoints;
    std::optional<std::string> offered;
    std::string error;
  } cases[] = {
      {"204 first ends the check", {endpoint("nothing"), endpoint("after-204")}, std::nullopt, ""},
      {"500 only", {endpoint("broken")}, std::nullopt, no_manifest},
      {"500 then good", {endpoint("broken"), endpoint("good")}, "0.3.0", ""},
      {"bad manifest then good", {endpoint("bad-manifest"), endpoint("good")}, "0.3.0", ""},
      {"bad manifest only", {endpoint("bad-manifest")}, std::nullopt,
       "the `url` field was not set on the updater response"},
      {"not JSON ends the check", {endpoint("html"), endpoint("good")}, std::nullopt, "[json.exception"},
      {"nested too deeply ends the check", {endpoint("deep"), endpoint("good")}, std::nullopt, "[json.exception"},
      {"unreachable then good", {refused, endpoint("good")}, "0.3.0", ""},
      {"no endpoints", {}, std::nullopt, "Updater does not have any endpoints set."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = updater_for(c.endpoints).check();
    if (!c.error.empty()) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().rfind(c.error, 0), 0u) << result.error();
    } else {
      ASSERT_TRUE(result) << result.error();
      if (c.offered) EXPECT_EQ((*result)["version"], *c.offered);
      else EXPECT_TRUE(result->is_null());
    }
  }
  // The 204 stopped the loop before the second endpoint was asked.
  for (const auto& r : server.seen()) EXPECT_NE(r.path, check_path("after-204"));

  // Unlike a 500, a failed connection must not be hidden behind the general message when no
  // endpoint is left.
  auto unreachable = updater_for({refused}).check();
  ASSERT_FALSE(unreachable);
  EXPECT_NE(unreachable.error(), no_manifest);  // the connection error itself
}

TEST_F(UpdateCheck, NoApplicationDirectoryMeansNoCheck) {
  TempDir plain;  // no marker, like a distribution package's /usr/bin
  // The executable's folder decides: this one lies in plain, not in app, so the fixture's marker
  // does not help.
  Updater updater({{endpoint("good")}, "", "0.2.0", plain.path / "nebulark-companion", nullptr});
  auto result = updater.check();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to determine updater package extract path.");
  EXPECT_TRUE(server.seen().empty());
}
