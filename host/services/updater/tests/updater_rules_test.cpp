// Check URL building, the endpoint and download URL rules, pub_date parsing,
// the Content-Length rule and the signed-release rule.
#include <gtest/gtest.h>

#include "host/services/updater/rfc3339.h"
#include "host/services/updater/semver.h"
#include "host/services/updater/signed_release.h"
#include "host/services/updater/update_download.h"
#include "host/services/updater/update_endpoint.h"

using namespace nb;
using namespace nb::updater;

// Placeholders are filled in the path and the query alike. The version is percent-encoded, so
// 0.2.0+build.7 goes out as 0.2.0%2Bbuild.7 and its plus cannot be read as a space in a query;
// 1.0.0-rc.1 needs no change.
TEST(CheckUrl, FillsPlaceholdersInPathAndQuery) {
  struct Case {
    std::string endpoint, version, expected;
  } cases[] = {
      {"https://api.example.com/desktop/update/{{target}}/{{arch}}/{{current_version}}", "0.2.0",
       "https://api.example.com/desktop/update/linux/x86_64/0.2.0"},
      {"https://u.example.com/{{target}}/{{current_version}}?kind={{bundle_type}}&a={{arch}}",
       "0.2.0+build.7", "https://u.example.com/linux/0.2.0%2Bbuild.7?kind=appdir&a=x86_64"},
      {"http://127.0.0.1:47800/desktop/update/{{target}}/{{arch}}/{{current_version}}", "1.0.0-rc.1",
       "http://127.0.0.1:47800/desktop/update/linux/x86_64/1.0.0-rc.1"},
  };
  for (const auto& c : cases) {
    auto url = build_check_url(c.endpoint, {c.version});
    ASSERT_TRUE(url) << c.endpoint << ": " << url.error();
    EXPECT_EQ(*url, c.expected);
  }
  // The length is spelled out as 5: three printable characters, then the control bytes 0x01 and
  // 0x7f, which are both escaped while the dot stays.
  EXPECT_EQ(encode_version(std::string("1.0\x01\x7f", 5)), "1.0%01%7F");
  EXPECT_FALSE(build_check_url("not a url {{target}}", {"0.2.0"}));
  // Parsed, but with no host and a path starting "//": GUri gives no text.
  for (const char* hostless : {"http:/..//x/{{target}}", "https:/.//{{arch}}", "http:x/..//y"})
    EXPECT_FALSE(build_check_url(hostless, {"0.2.0"})) << hostless;
}

// Comparing vectors fixes the order too: the key with the bundle type comes before the plain one.
TEST(CheckUrl, PlatformKeys) {
  EXPECT_EQ(platform_keys(), (std::vector<std::string>{"linux-x86_64-appdir", "linux-x86_64"}));
}

TEST(EndpointRule, OnlyHttpsExceptLoopbackInDevelopment) {
  const std::string insecure =
      "The configured updater endpoint must use a secure protocol like `https`.";
  struct Case {
    std::string endpoint;
    bool development, ok;
  } cases[] = {
      {"https://api.example.com/desktop/update/{{target}}", false, true},
      {"http://api.example.com/desktop/update", false, false},
      {"http://api.example.com/desktop/update", true, false},
      {"http://127.0.0.1:47800/desktop/update", true, true},
      {"http://localhost:47800/desktop/update", true, true},
      {"http://[::1]:47800/desktop/update", true, true},
      {"http://127.0.0.1:47800/desktop/update", false, false},
      {"http://127.0.0.1.evil.example/desktop/update", true, false},
      {"ftp://127.0.0.1/x", true, false},
      // loopback as the resolver sees it: these spellings are not this machine
      {"http://LOCALHOST:47800/desktop/update", true, true},
      {"http://127.0.0.1./desktop/update", true, false},
      {"http://127.1/desktop/update", true, false},
      {"HTTPS://api.example.com/desktop/update", false, true},
  };
  for (const auto& c : cases) {
    auto result = validate_endpoints({c.endpoint}, c.development);
    EXPECT_EQ(result.ok(), c.ok) << c.endpoint;
    if (!result.ok()) {
      EXPECT_EQ(result.error(), insecure);
    }
  }
  EXPECT_TRUE(validate_endpoints({}, false));  // reported by the first check instead

  // A manifest's download URL follows the same rule, with its own text.
  for (const auto& c : cases) {
    // The same table serves both rules, so a case added above is checked for endpoints and
    // download URLs together.
    auto result = validate_download_url(c.endpoint, c.development);
    EXPECT_EQ(result.ok(), c.ok) << c.endpoint;
    if (!result.ok()) {
      EXPECT_EQ(result.error(), "The update download URL must use https");
    }
  }
}

// The comment must read product, version and platform, split by single spaces with nothing after.
// 0.2.5 is newer than the running 0.2.0 and still refused when 0.3.0 is offered; without an offer
// the newer-than-running rule decides, and 0.2.0-rc.1 fails it because a pre-release sorts before
// its release.
TEST(SignedRelease, TrustedCommentMustNameTheOfferedNewerRelease) {
  const std::string not_offered = "The signed release is not the offered version";
  const std::string not_newer = "The signed release is not newer than the running version";
  const auto v = [](const char* text) { return *nb::Semver::parse(text); };
  const nb::Semver running = v("0.2.0"), offered = v("0.3.0");
  struct Case {
    std::string comment;
    const nb::Semver* offered;  // null: the helper, which knows no offer
    std::string error;          // empty: allowed
  } cases[] = {
      {"nebulark-companion 0.3.0 linux-x86_64", &offered, ""},
      {"nebulark-companion 0.3.0 linux-x86_64", nullptr, ""},
      {"nebulark-companion 0.2.5 linux-x86_64", &offered, not_offered},
      {"nebulark-companion 0.3.0+1 linux-x86_64", &offered, not_offered},
      {"nebulark-companion 0.3.0 linux-aarch64", &offered, not_offered},
      {"other-product 0.3.0 linux-x86_64", &offered, not_offered},
      {"nebulark-companion 0.3.0 linux-x86_64 extra", &offered, not_offered},
      {"nebulark-companion  0.3.0 linux-x86_64", &offered, not_offered},
      {"nebulark-companion v0.3.0 linux-x86_64", &offered, not_offered},
      {"timestamp:1700000000\tfile:release.tar.gz", &offered, not_offered},
      {"", nullptr, not_offered},
      // Whatever the manifest claims, nothing older or equal installs.
      {"nebulark-companion 0.2.0 linux-x86_64", nullptr, not_newer},
      {"nebulark-companion 0.1.0 linux-x86_64", nullptr, not_newer},
      {"nebulark-companion 0.2.0-rc.1 linux-x86_64", nullptr, not_newer},
  };
  for (const auto& c : cases) {
    auto result = check_signed_release(c.comment, {c.offered, running});
    EXPECT_EQ(result.ok() ? "" : result.error(), c.error) << c.comment;
  }
}

// The output is a normalised form: t and z become capitals, .500 loses its trailing zeros and
// becomes .5, a tenth fraction digit is dropped, and both +00:00 and -00:00 come out as Z. Other
// offsets are kept, not converted to UTC. Second 60 is accepted as a leap second, 61 is not.
TEST(PubDate, ParsesAndReformatsRfc3339) {
  struct Case {
    std::string in, out;
  } good[] = {
      {"2026-03-01T10:20:30Z", "2026-03-01T10:20:30Z"},
      {"2026-03-01t10:20:30.500z", "2026-03-01T10:20:30.5Z"},
      {"2024-02-29T23:59:60+02:00", "2024-02-29T23:59:60+02:00"},
      {"2026-03-01T10:20:30.123456789-05:30", "2026-03-01T10:20:30.123456789-05:30"},
      {"2026-03-01T10:20:30+00:00", "2026-03-01T10:20:30Z"},
      {"2026-03-01T10:20:30.1234567891-00:00", "2026-03-01T10:20:30.123456789Z"},
  };
  for (const auto& c : good) {
    auto t = parse_rfc3339(c.in);
    ASSERT_TRUE(t) << c.in << ": " << t.error();
    EXPECT_EQ(format_rfc3339(*t), c.out);
  }
  // Some of these have the right shape but an impossible value: 2023 has no 29 February, and month
  // 13, hour 24 and offset minute 60 are out of range.
  for (const char* bad : {"2026-03-01", "2026-03-01 10:20:30Z", "2023-02-29T00:00:00Z",
                          "2026-13-01T00:00:00Z", "2026-03-01T24:00:00Z", "2026-03-01T10:20:30",
                          "2026-03-01T10:20:30.Z", "2026-03-01T10:20:30Zjunk", "yesterday",
                          "2026-03-01T10:20:30+23:60", "2026-03-01T10:20:61Z", "2026-03-01T10:20:99Z"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
  // ISO 8601 forms that RFC 3339 leaves out.
  for (const char* other : {"2026-W09-7T10:20:30Z", "2026-060T10:20:30Z", "20260301T102030Z",
                            "2026-03-01T10:20:30+02", "2026-03-01T10:20:30+0200",
                            "2026-03-01T10:20:30+24:00", "2026-03-01T10:20:30,5Z", "2026-03-01T10:20Z"})
    EXPECT_FALSE(parse_rfc3339(other)) << other;
}

// nullopt means the header gives no usable length, which differs from 0, a real length.
// 18446744073709551615 is 2^64 - 1, the largest value that fits; one more must be refused, not
// wrapped to 0. A single leading plus is allowed, but needs digits after it.
TEST(ContentLength, OnlyPlainDecimalWithin64Bits) {
  struct Case {
    std::string value;
    std::optional<std::uint64_t> length;
  } cases[] = {
      {"1234", 1234},
      {"+42", 42},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"12 34", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"0x10", std::nullopt},
      {"12\xc3\xa9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(usable_content_length(c.value), c.length) << c.value;
}

// Neighbours in the list are compared in both directions, 14 pairs for 15 versions. Numeric parts
// compare as numbers, so beta.2 comes before beta.11 and +2 before +10, and a number sorts before
// a word. Build metadata takes part in the order here, although Semantic Versioning leaves it out
// of precedence, so 0.2.0+1 is newer than 0.2.0.
TEST(Semver, OrdersReleasesPreReleasesAndBuildMetadata) {
  const char* ascending[] = {"0.1.9",         "0.2.0-alpha",  "0.2.0-alpha.1", "0.2.0-alpha.beta",
                             "0.2.0-beta.2",  "0.2.0-beta.11", "0.2.0-rc.1",   "0.2.0",
                             "0.2.0+1",       "0.2.0+2",      "0.2.0+10",      "0.2.0+a",
                             "0.2.1",         "0.10.0",       "1.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = nb::Semver::parse(ascending[i]), b = nb::Semver::parse(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(nb::compare(*a, *b), 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(nb::compare(*b, *a), 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Leading zeros are allowed in build metadata and do not change the value: 001 equals 1.
  EXPECT_EQ(nb::compare(*nb::Semver::parse("0.2.0+001"), *nb::Semver::parse("0.2.0+1")), 0);
  // In the core numbers and in numeric pre-release parts a leading zero is an error, unlike in
  // build metadata; a dash or plus needs something after it.
  for (const char* bad : {"1.2", "01.2.3", "1.2.3-01", "1.2.3-", "1.2.3+", "v1.2.3", "1.2.3.4", ""})
    EXPECT_FALSE(nb::Semver::parse(bad)) << bad;
}
