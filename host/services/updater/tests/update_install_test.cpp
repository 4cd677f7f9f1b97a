// Download, signature check and install, end to end against a loopback
// server with archives and signatures made at test time.
#include <gtest/gtest.h>

#include "host/services/updater/app_dir.h"
#include "host/services/updater/minisign_verify.h"
#include "host/services/updater/update_download.h"
#include "host/services/updater/update_limits.h"
#include "host/services/updater/updater.h"
#include "fixtures.h"
#include "tests/support/loopback_http_server.h"

using namespace nb;
using namespace nb::updater;
using namespace nb::test;
using nlohmann::json;

namespace {

// The decoded bytes are fewer than the Base64 characters, so a buffer of the text's length has
// room; the resize then cuts it to the length the decoder reports.
std::string from_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                    text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

// Rewrites line `index` of a Base64-encoded minisign signature file.
std::string edit_signature(const std::string& sig, int index,
                           const std::function<std::string(std::string)>& edit) {
  // Lines count from 0, and in the minisign layout 1 is the signature and 2 the trusted comment.
  // getline drops the line end, so it is put back after every line, edited or not, and the other
  // lines keep their bytes.
  std::istringstream in(from_base64(sig));
  std::string line, out;
  for (int i = 0; std::getline(in, line); ++i) out += (i == index ? edit(line) : line) + "\n";
  return base64(out);
}

// The entries cover folders, an executable, an empty file, a plain file and a symbolic link. They
// share one top folder, which the installed tree no longer shows:
// nebulark-companion-0.3.0/icons/32x32.png ends up as icons/32x32.png.
std::string new_release() {
  return tar_gz({dir("nebulark-companion-0.3.0/"),
                 file("nebulark-companion-0.3.0/nebulark-companion", "#!/bin/sh\necho 0.3.0\n", 0755),
                 file("nebulark-companion-0.3.0/" + std::string(kAppDirMarker), ""),
                 dir("nebulark-companion-0.3.0/icons/"),
                 file("nebulark-companion-0.3.0/icons/32x32.png", "png"),
                 link_entry("nebulark-companion-0.3.0/icon.png", "icons/32x32.png")});
}

// Holds one installed 0.2.0 directory, two key pairs and a server that lives as long as the test.
// GoogleTest builds a new fixture for each test, so a changed development_build or a replaced
// directory does not reach the next one.
class UpdateInstall : public ::testing::Test {
 protected:
  UpdateInstall() : key(keys.path / "ours"), other_key(keys.path / "theirs") {
    // This is the one entry under root, which the tests count on when they look for leftovers
    // beside it. The keys go to a separate temporary folder, as they would otherwise add to that
    // count.
    app_dir = root.path / "Nebulark Companion";
    write_file(app_dir / kAppDirMarker, "");
    write_file(app_dir / "nebulark-companion", "0.2.0");
  }

  // Serves a static manifest offering `archive` with `signature`; returns
  // the outcome of checking and installing it.
  Outcome<Done> check_and_install(const std::string& archive, const std::string& signature,
                                  std::vector<json>* events = nullptr) {
    server.route("/release.tar.gz", {200, archive});
    json manifest = {{"version", "0.3.0"},
                     {"platforms",
                      {{"linux-x86_64", {{"url", server.url("/release.tar.gz")}, {"signature", signature}}}}}};
    server.route("/update/linux/x86_64/0.2.0", {200, manifest.dump()});
    Updater updater({{server.url("/update/{{target}}/{{arch}}/{{current_version}}")},
                     key.public_key_base64, "0.2.0", app_dir / "nebulark-companion", nullptr,
                     development_build});
    auto record = updater.check();
    if (!record) return record.failure();
    EXPECT_FALSE(record->is_null());
    return updater.download_and_install((*record)["rid"].get<std::uint64_t>(),
                                        [&](json e) { if (events) events->push_back(e); });
  }

  // Members are built in the order declared here, whatever the constructor's list says, so keys
  // must stay above the two MinisignKey members whose paths come from it.
  TempDir root, keys;
  MinisignKey key, other_key;
  fs::path app_dir;
  LoopbackServer server;
  bool development_build = true;  // the loopback server speaks plain http
};

}  // namespace

// Installs twice into the same directory, once for each signature form. The updater is told it
// runs 0.2.0 both times, so 0.3.0 counts as new again in the second pass.
TEST_F(UpdateInstall, GoodSignaturesInstallTheNewDirectory) {
  const std::string archive = new_release();
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy Ed" : "prehashed ED");
    // The first pass leaves the new release here, so the old program is put back. old-only is not
    // in the archive: it must be gone afterwards, which tells a replaced directory from one that
    // was merely written over.
    write_file(app_dir / "nebulark-companion", "0.2.0");
    write_file(app_dir / "old-only", "gone after the update");
    std::vector<json> events;
    auto done = check_and_install(archive, key.sign(archive, legacy), &events);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(tree(app_dir), (std::vector<std::string>{
                                 std::string(kAppDirMarker) + "=", "icon.png ->icons/32x32.png",
                                 "icons/", "icons/32x32.png=png",
                                 "nebulark-companion=#!/bin/sh\necho 0.3.0\n"}));
    EXPECT_EQ(fs::status(app_dir / "nebulark-companion").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    // Started, at least one Progress and Finished make three; how many chunks the body arrives in
    // is not fixed, so there is no upper bound.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front()["event"], "Started");
    EXPECT_EQ(events.back(), json({{"event", "Finished"}}));
    // Nothing but the application directory is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path), fs::directory_iterator{}), 1);
  }
}

// Each case breaks one thing and must end with its exact error, the installed tree unchanged and
// nothing left beside it. The last three carry genuine signatures by the right key: there the
// trusted comment, not the cryptography, decides.
TEST_F(UpdateInstall, BadSignaturesLeaveTheInstalledDirectoryAlone) {
  const std::string archive = new_release();
  const std::string good = key.sign(archive);
  std::string tampered = archive;
  tampered[tampered.size() / 2] ^= 0x01;
  struct Case {
    std::string name, archive, signature, error;
  } cases[] = {
      {"tampered archive", tampered, good, "The signature verification failed"},
      {"another key", archive, other_key.sign(archive),
       "The signature was created with a different key than the one provided"},
      {"tampered trusted comment", archive,
       edit_signature(good, 2, [](std::string) { return "trusted comment: forged"; }),
       "The signature verification failed"},
      {"unknown algorithm", archive,
       edit_signature(good, 1, [](std::string line) {
         // The decoded line starts with the two-byte algorithm id, Ed or ED; changing its second
         // byte gives EX, which is neither, while the rest stays intact.
         std::string bytes = from_base64(line);
         bytes[1] = 'X';
         return base64(bytes);
       }),
       "Unexpected signature algorithm"},
      {"not minisign", archive, base64("untrusted comment: x\nnot base64 !\n"),
       "Invalid encoding in minisign data"},
      // A genuine older release offered as the new one.
      {"signed as another version", archive, key.sign(archive, false, release_comment("0.2.5")),
       "The signed release is not the offered version"},
      {"signed for another platform", archive,
       key.sign(archive, false, release_comment("0.3.0", "linux-aarch64")),
       "The signed release is not the offered version"},
      {"no release in the trusted comment", archive,
       key.sign(archive, false, "nebulark test build"),
       "The signed release is not the offered version"},
  };
  const auto before = tree(app_dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto done = check_and_install(c.archive, c.signature);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.error);
    EXPECT_EQ(tree(app_dir), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path), fs::directory_iterator{}), 1);
  }
}

TEST(MinisignVerify, EncodingFailures) {
  TempDir keys;
  MinisignKey key(keys.path);
  const std::string sig = key.sign("data");
  EXPECT_TRUE(verify_minisign("data", key.public_key_base64, sig));

  auto not_base64 = verify_minisign("data", key.public_key_base64, "%%%");
  ASSERT_FALSE(not_base64);
  EXPECT_NE(not_base64.error().find("Base64"), std::string::npos);

  // This is sound Base64, but 0xff cannot occur in UTF-8, so decoding gets one step further than
  // with %%% and stops at the text. The error must quote the encoded value and mention .sig.
  const std::string binary = base64("\xff\xfe\x00 not text");
  auto not_text = verify_minisign("data", key.public_key_base64, binary);
  ASSERT_FALSE(not_text);
  EXPECT_NE(not_text.error().find(binary), std::string::npos);
  EXPECT_NE(not_text.error().find("`.sig`"), std::string::npos);

  // RWQ= is valid Base64 but decodes to the two bytes Ed, the algorithm id with no key after it.
  EXPECT_EQ(verify_minisign("data", base64("untrusted comment\nRWQ=\n"), sig).error(),
            "Invalid encoding in minisign data");
  // CR LF line ends are read like LF.
  std::string crlf;
  for (char c : from_base64(sig)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify_minisign("data", key.public_key_base64, base64(crlf)));
}

// The manifest offers a top-level url beside the platform entry, and the platform entry must win.
// The top-level route answers with a wrong body, and the request log shows whether it was asked at
// all.
TEST_F(UpdateInstall, StaticFormDownloadsThePlatformEntry) {
  const std::string archive = new_release();
  server.route("/platform.tar.gz", {200, archive});
  server.route("/top-level.tar.gz", {200, "wrong"});
  json manifest = {{"version", "0.3.0"},
                   {"url", server.url("/top-level.tar.gz")},
                   {"signature", "ignored"},
                   {"platforms",
                    {{"linux-x86_64", {{"url", server.url("/platform.tar.gz")}, {"signature", key.sign(archive)}}}}}};
  server.route("/u/linux/x86_64/0.2.0", {200, manifest.dump()});
  Updater updater({{server.url("/u/{{target}}/{{arch}}/{{current_version}}")}, key.public_key_base64,
                   "0.2.0", app_dir / "nebulark-companion", nullptr, true});
  auto record = updater.check();
  ASSERT_TRUE(record) << record.error();
  auto done = updater.download_and_install((*record)["rid"], [](json) {});
  ASSERT_TRUE(done) << done.error();
  bool top_level_asked = false;
  for (const auto& r : server.seen()) {
    top_level_asked |= r.path == "/top-level.tar.gz";
    if (r.path == "/platform.tar.gz") {
      EXPECT_NE(r.head.find("Accept: application/octet-stream\r\n"), std::string::npos);
    }
  }
  EXPECT_FALSE(top_level_asked);
  EXPECT_FALSE(updater.download_and_install(999, [](json) {}));

  // A closed record is gone from the handle table (resource_close).
  const auto rid = (*record)["rid"].get<std::uint64_t>();
  // The first close succeeds even after the install, so installing does not itself drop the
  // record; the second finds nothing.
  EXPECT_TRUE(updater.close(rid));
  EXPECT_FALSE(updater.close(rid));
  EXPECT_EQ(updater.download_and_install(rid, [](json) {}).error(),
            "resource id " + std::to_string(rid) + " is invalid");
}

TEST(UpdateDownload, ProgressEvents) {
  LoopbackServer server;
  const std::string big(100000, 'x');
  server.route("/sized", {200, big});
  // With false the server announces no length, so Started must carry a null contentLength for the
  // same 100000 bytes.
  server.route("/unsized", {200, big, false});
  server.route("/empty", {200, ""});
  server.route("/missing", {404, "no"});
  server.route("/proxy", {407, "no"});

  struct Case {
    std::string path;
    json content_length;  // of "Started"; absent when no "Started" is expected
    std::size_t bytes;
  } cases[] = {
      {"/sized", big.size(), big.size()},
      {"/unsized", nullptr, big.size()},
      {"/empty", json(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<json> events;
    auto body = download_update(server.url(c.path), {}, [&](json e) { events.push_back(e); });
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(body->size(), c.bytes);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), json({{"event", "Finished"}}));
    if (c.bytes == 0) {
      EXPECT_EQ(events.size(), 1u);  // no "Started", no "Progress"
      continue;
    }
    EXPECT_EQ(events.front(), json({{"event", "Started"}, {"data", {{"contentLength", c.content_length}}}}));
    std::size_t sum = 0;
    // Skips the first event (Started) and the last (Finished). The lengths must add up to 100000,
    // so chunkLength is the size of one piece, not a running total.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      sum += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(sum, c.bytes);
  }

  auto missing = download_update(server.url("/missing"), {}, [](json) { ADD_FAILURE() << "event"; });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Download request failed with status: 404 Not Found");
  // The reason phrases are the HTTP service's.
  EXPECT_EQ(download_update(server.url("/proxy"), {}, [](json) {}).error(),
            "Download request failed with status: 407 Proxy Authentication Required");
}

// A release build fetches nothing over plain http, whatever the manifest says.
TEST_F(UpdateInstall, ReleaseBuildRefusesAPlainHttpDownload) {
  // Set before check_and_install, which passes it to the updater. The expected error is about the
  // download URL, and no request for the archive may be in the log.
  development_build = false;
  const std::string archive = new_release();
  auto done = check_and_install(archive, key.sign(archive));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "The update download URL must use https");
  for (const auto& r : server.seen()) EXPECT_NE(r.path, "/release.tar.gz");
}

// Endless and oversized answers end with an error once the limit is reached
// (or at once, when the announced length is over it), instead of filling
// memory: the server is stopped from sending much beyond the limit.
TEST(UpdateLimits, EndlessAndOversizedAnswers) {
  LoopbackServer server;
  // Data already handed to the sockets counts as sent although the client has stopped reading, so
  // the bounds allow 32 MiB more: 1 + 32 = 33 MiB for the manifest, 512 + 32 = 544 MiB for the
  // archive.
  constexpr std::uint64_t kSlack = 32ull << 20;  // socket buffers

  Route endless_manifest(200, "{\"version\": ");
  endless_manifest.endless = true;
  server.route("/endless/linux/x86_64/0.2.0", endless_manifest);
  TempDir app;
  write_file(app.path / kAppDirMarker, "");
  Updater checker({{server.url("/endless/{{target}}/{{arch}}/{{current_version}}")}, "", "0.2.0",
                   app.path / "nebulark-companion", nullptr, true});
  auto check = checker.check();
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error(), "The release manifest is larger than 1 MiB");
  EXPECT_LT(server.endless_sent(), kManifestMaxBytes + kSlack);

  Route announced(200, "small");
  // One byte over the limit in the header, five bytes in the body: the refusal must come from the
  // announced length, before a progress event.
  announced.content_length = std::to_string(kArchiveMaxBytes + 1);
  server.route("/announced", announced);
  bool progressed = false;
  auto big = download_update(server.url("/announced"), {}, [&](json) { progressed = true; });
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "The update archive is larger than 512 MiB");
  EXPECT_FALSE(progressed);

  Route endless_archive(200, "");
  endless_archive.endless = true;
  server.route("/endless.tar.gz", endless_archive);
  // The counter already holds what the endless manifest sent, so only the difference belongs to
  // this download.
  const std::uint64_t before = server.endless_sent();
  auto endless = download_update(server.url("/endless.tar.gz"), {}, [](json) {});
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error(), "The update archive is larger than 512 MiB");
  EXPECT_LT(server.endless_sent() - before, kArchiveMaxBytes + kSlack);
}
