// Request-to-response over a small table of brotli-compressed fixtures, and a
// check that the generated table really serves the built page.
#include "host/assets/asset_lookup.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/assets/default_icon.h"

namespace nb {
namespace {

// The size variable goes in as the buffer's capacity and comes back as the compressed length, to
// which the vector is then trimmed.
std::vector<std::uint8_t> brotli(const std::string& text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// An in-memory asset table that stores brotli streams, so the tests also run the decompression
// step.
class FixtureTable final : public AssetTable {
 public:
  void add(std::string key, const std::string& content) {
    data_[key] = brotli(content);
    // Only a placeholder that marks the key as present; find() fills in the pointer and size.
    assets_[key] = Asset{};
  }
  // Stores the bytes uncompressed and unchecked, which lets a test plant a stream that cannot be
  // decoded.
  void add_raw(std::string key, std::vector<std::uint8_t> stored) {
    data_[key] = std::move(stored);
    assets_[key] = Asset{};
  }
  // The Asset is rebuilt at each lookup so that it points at the bytes this table holds now, even
  // after the table was copied or a key was added again. The returned pointer stays valid while
  // the entry exists, because std::map does not move its nodes.
  const Asset* find(std::string_view key) const override {
    auto it = assets_.find(std::string(key));
    if (it == assets_.end()) return nullptr;
    const auto& bytes = data_.at(it->first);
    it->second = Asset{it->first, bytes.data(), bytes.size()};
    return &it->second;
  }

 private:
  std::map<std::string, std::vector<std::uint8_t>> data_;
  // Mutable because the const find() refreshes the entry it returns.
  mutable std::map<std::string, Asset> assets_;
};

const std::string kIndex = "<!doctype html><div id=\"root\"></div>";
const std::string kScript = "console.log('page')";
const std::string kStyle = "body{margin:0}";
// An 8-byte signature plus 1000 filler bytes, 1008 in all. The filler compresses well, so the
// stored size clearly differs from the body size.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(1000, '\x42');

// Built on the first call and shared by the tests, which only read it. A test that needs a
// different set of keys makes its own table.
FixtureTable& fixture() {
  static FixtureTable table = [] {
    FixtureTable t;
    t.add("/index.html", kIndex);
    t.add("/assets/index-abc.js", kScript);
    t.add("/assets/index-abc.css", kStyle);
    t.add("/favicon.png", kPng);
    t.add("/docs/index.html", "docs");
    t.add("/about.html", "about");
    t.add("/notes.txt", "plain");
    t.add("/logo.svg", "<svg/>");
    // Present in the table but undecodable, for the 500 case below.
    t.add_raw("/broken.js", {0x1b, 0xff, 0xff});
    return t;
  }();
  return table;
}

// Runs each URL through the whole path from clean-up to headers. The unknown path "does/not/exist"
// must give the entry document with status 200, not an error.
TEST(AssetLookup, AnswersRequestsFromTheTable) {
  struct Case {
    std::string url;
    std::string body;
    std::string type;
  };
  const Case cases[] = {
      {"nebulark://localhost", kIndex, "text/html"},
      {"nebulark://localhost/", kIndex, "text/html"},
      {"nebulark://localhost/index.html", kIndex, "text/html"},
      {"nebulark://localhost/does/not/exist", kIndex, "text/html"},
      {"nebulark://localhost/assets/index-abc.js?v=2", kScript, "text/javascript"},
      {"nebulark://localhost/assets/index-abc.js#frag", kScript, "text/javascript"},
      {"nebulark://localhost/%61ssets/index-abc.css", kStyle, "text/css"},
      {"nebulark://localhost/favicon.png", kPng, "image/png"},
      // Fallbacks: ".html" appended, then "/index.html", then the entry document.
      {"nebulark://localhost/about", "about", "text/html"},
      {"nebulark://localhost/docs/", "docs", "text/html"},
      {"nebulark://localhost/notes.txt", "plain", "text/plain"},
      {"nebulark://localhost/logo.svg", "<svg/>", "image/svg+xml"},
  };
  for (const Case& c : cases) {
    // Adds the URL to each failure message, since the checks are shared by all rows.
    SCOPED_TRACE(c.url);
    AssetResponse r = respond_to_asset_request(fixture(), c.url);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.content_type, c.type);
    // ASSERT rather than EXPECT, because the next lines index the first header.
    ASSERT_EQ(r.headers.size(), 1u);  // in particular no content security policy
    EXPECT_EQ(r.headers[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(r.headers[0].second, "nebulark://localhost");
  }
}

// The body must have the 1008 decompressed bytes, not the length of the stored stream.
TEST(AssetLookup, FaviconKeepsItsSize) {
  AssetResponse r = respond_to_asset_request(fixture(), "nebulark://localhost/favicon.png");
  EXPECT_EQ(r.body.size(), kPng.size());
}

TEST(AssetLookup, MissingOrUndecodableAssetIs500) {
  // This table has no "/index.html", so all four candidate keys fail; with one, the request would
  // be answered with the entry document.
  FixtureTable empty;
  empty.add("/other.js", "x");
  AssetResponse miss = respond_to_asset_request(empty, "nebulark://localhost/app");
  EXPECT_EQ(miss.status, 500);
  EXPECT_EQ(miss.content_type, "text/plain");
  EXPECT_EQ(miss.body, "asset not found: app");

  // The fixture does have an entry document, so this shows that a damaged entry is reported and
  // not hidden behind the fallback.
  AssetResponse broken = respond_to_asset_request(fixture(), "nebulark://localhost/broken.js");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.body, "asset not found: broken.js");
}

TEST(AssetLookup, RequestPaths) {
  const std::pair<std::string, std::string> cases[] = {
      {"nebulark://localhost", "index.html"},
      {"nebulark://localhost/?x=1", "index.html"},
      {"nebulark://localhost/a/b/", "a/b"},
      {"nebulark://localhost/a%2Fb", "a/b"},
      {"nebulark://localhost/%C3%A9", "\xC3\xA9"},
      {"nebulark://localhost/%FFx", "\xEF\xBF\xBDx"},       // invalid byte
      {"nebulark://localhost/%E2%82", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // truncated: one per byte
      {"nebulark://localhost/100%25", "100%"},
      {"nebulark://localhost/50%zz", "50%zz"},              // not an escape
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(asset_request_path(url), path) << url;
}

TEST(AssetLookup, ContentTypeBySignatureThenSuffix) {
  // The suffix table has a row for "bin", so this result proves that the signature is tried first.
  EXPECT_EQ(asset_content_type("/icon.bin", kPng), "image/png");
  // The reverse case: the same PNG bytes under an ".svg" key keep the suffix's type.
  EXPECT_EQ(asset_content_type("/logo.svg", kPng), "image/svg+xml");
  EXPECT_EQ(asset_content_type("/data.json", "{}"), "application/json");
  // A suffix without a row, and below it a key without a dot, both end at the text/html default.
  EXPECT_EQ(asset_content_type("/site.webmanifest", "{}"), "text/html");
  EXPECT_EQ(asset_content_type("/README", "text"), "text/html");
  EXPECT_EQ(asset_content_type("/favicon.ico", "\0\0\1\0"), "image/vnd.microsoft.icon");
}

// The table generated from the built page serves its entry document and icon.
TEST(EmbeddedAssets, ServeTheBuiltPage) {
  AssetResponse index = respond_to_asset_request(embedded_assets(), "nebulark://localhost/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.content_type, "text/html");
  // Finding the root element shows that the stored page was really decompressed.
  EXPECT_NE(index.body.find("<div id=\"root\"></div>"), std::string::npos);

  AssetResponse icon = respond_to_asset_request(embedded_assets(), "nebulark://localhost/favicon.png");
  EXPECT_EQ(icon.status, 200);
  // A missing icon would fall back to the entry document with status 200 as well, so it is the
  // type that proves the icon is in the table.
  EXPECT_EQ(icon.content_type, "image/png");
  EXPECT_EQ(sizeof kDefaultIconRgba, 4096u);
}

}  // namespace
}  // namespace nb
