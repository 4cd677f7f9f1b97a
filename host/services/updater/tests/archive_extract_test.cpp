// Unpacking update archives: the top-level directory is dropped, kinds and
// permission bits kept, hostile entries refused with nothing written
// outside the extraction directory, and archives past the limits refused
// before anything is written.
#include <gtest/gtest.h>

#include "host/services/updater/archive_extract.h"
#include "host/services/updater/update_limits.h"
#include "fixtures.h"

using namespace nb;
using namespace nb::updater;
using namespace nb::test;

TEST(ArchiveExtract, UnpacksBelowTheTopLevelDirectory) {
  TempDir base;
  fs::path dest = base.path / "extract";
  fs::create_directory(dest);
  // A hard link names its target by the path inside the archive, top level included, so the same
  // prefix must be dropped from the target as from the entry's own path.
  Entry hard = file("app/bin/alias", "");
  hard.hardlink = true;
  hard.link = "app/bin/run";
  // No entry exists for "app/bin/" or "app/share/", so the parent folders have to be made on the
  // way. The leading "./" of the last entry must not be taken for the top level, or "dotted" would
  // land in "app/".
  auto archive = tar_gz({{"app/", AE_IFDIR, "", "", 0750}, file("app/bin/run", "#!/bin/sh\n", 04755),
                         hard, file("app/share/readme", "hello"),
                         link_entry("app/share/run", "../bin/run"), file("./app/dotted", "ok")});
  auto done = extract_app_archive(archive, dest);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(tree(dest), (std::vector<std::string>{"bin/", "bin/alias=#!/bin/sh\n",
                                                  "bin/run=#!/bin/sh\n", "dotted=ok", "share/",
                                                  "share/readme=hello", "share/run ->../bin/run"}));
  // Never a setuid, setgid or sticky bit.
  EXPECT_EQ(fs::status(dest / "bin/run").permissions() & fs::perms::mask, fs::perms(0755));
  // The directory takes the mode of the archive's top level.
  EXPECT_EQ(fs::status(dest).permissions() & fs::perms::all, fs::perms(0750));
}

TEST(ArchiveExtract, RefusesHostileEntries) {
  Entry device{"app/null", AE_IFCHR, "", "", 0666};
  Entry fifo{"app/pipe", AE_IFIFO, "", "", 0644};
  Entry hard_outside = file("app/passwd", "");
  hard_outside.hardlink = true;
  hard_outside.link = "/etc/passwd";
  // Read from the extraction directory with "app" still in place, this path climbs to the victim
  // file that each case creates, so a target that exists is refused too.
  Entry hard_climb = file("app/up", "");
  hard_climb.hardlink = true;
  hard_climb.link = "app/../../outside/victim";

  // In the link chain, "../here/.." seen from "sub" looks as if it ends at the extraction
  // directory. Followed on disk, "here" is that directory itself, so the last ".." steps out to
  // its parent. The second chain case writes nothing through the link: making the link must
  // already fail.
  struct Case {
    std::string name;
    std::vector<Entry> entries;
  } cases[] = {
      {"dot-dot entry", {dir("app/"), file("app/../../outside/evil", "x")}},
      {"dot-dot after the top level", {file("app/sub/../../../outside/evil", "x")}},
      {"absolute path", {file("/OUTSIDE/evil", "x")}},
      {"symlink out, then a file through it",
       {dir("app/"), link_entry("app/link", "../outside"), file("app/link/evil", "x")}},
      {"absolute symlink", {link_entry("app/link", "/OUTSIDE"), file("app/link/evil", "x")}},
      {"link chain that escapes only when followed",
       {dir("app/sub/"), link_entry("app/here", "."), link_entry("app/sub/up", "../here/.."),
        file("app/sub/up/outside/evil", "x")}},
      {"link chain that points outside",
       {dir("app/sub/"), link_entry("app/here", "."), link_entry("app/sub/up", "../here/..")}},
      {"character device", {dir("app/"), device}},
      {"fifo", {dir("app/"), fifo}},
      {"hard link to an absolute path", {hard_outside}},
      {"hard link climbing out", {hard_climb}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir base;
    fs::path dest = base.path / "extract";
    fs::path outside = base.path / "outside";
    fs::create_directory(dest);
    fs::create_directory(outside);
    write_file(outside / "victim", "untouched");
    // Works on a copy because the cases are const, and the real outside folder is known only once
    // this case's temporary directory exists.
    std::vector<Entry> entries = c.entries;
    for (auto& e : entries) {
      // Absolute names point into this case's own directory.
      auto at = e.path.find("/OUTSIDE");
      // "/OUTSIDE" is 8 characters long, so "/OUTSIDE/evil" keeps "/evil" behind the real folder.
      if (at == 0) e.path = outside.string() + e.path.substr(8);
      if (e.link == "/OUTSIDE") e.link = outside.string();
    }
    auto done = extract_app_archive(tar_gz(entries), dest);
    ASSERT_FALSE(done);
    // The text ties the failure to an entry, so an archive that merely could not be read would not
    // pass as a refusal.
    EXPECT_NE(done.error().find("archive entry"), std::string::npos) << done.error();
    EXPECT_EQ(tree(outside), std::vector<std::string>{"victim=untouched"});
    // The two are "extract" and "outside"; a third would be something written beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(base.path), fs::directory_iterator{}), 2);
  }
}

TEST(ArchiveExtract, ReportsCorruptArchives) {
  TempDir base;
  auto archive = tar_gz({file("app/a", std::string(200000, 'a'))});
  // Half the compressed stream is gone, so reading starts well and fails partway, unlike the plain
  // text below, which is no archive from its first byte.
  archive.resize(archive.size() / 2);
  EXPECT_FALSE(extract_app_archive(archive, base.path));
  EXPECT_FALSE(extract_app_archive("not an archive at all", base.path));
}

namespace {

// A one-file tar whose header claims `size` bytes of content (the data that
// follows is far shorter: the header alone must stop the unpacking).
std::string tar_claiming(std::uint64_t size) {
  // Left uncompressed so that the header's bytes can be edited in place; compression comes last.
  std::string tar = tar_gz({file("app/big", "x")}, 1 << 16, true);
  char field[12];
  // The size field at offset 124 holds eleven octal digits: one byte past 2 GiB is 20000000001.
  std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(size));
  std::copy(field, field + 11, tar.begin() + 124);
  // The tar checksum is the sum of the 512 header bytes with its own eight counted as blanks, so
  // they are blanked before summing. Without a matching sum the header would be rejected as
  // damaged before its size mattered.
  std::fill(tar.begin() + 148, tar.begin() + 156, ' ');
  unsigned sum = 0;
  for (int i = 0; i < 512; ++i) sum += static_cast<unsigned char>(tar[i]);
  std::snprintf(field, sizeof field, "%06o", sum);
  // Copies six digits and the NUL; the eighth byte stays the blank set above.
  std::copy(field, field + 7, tar.begin() + 148);
  return gzip(tar);
}

}  // namespace

TEST(ArchiveExtract, RefusesArchivesPastTheLimits) {
  std::vector<Entry> many{dir("app/")};
  // With "app/" already in the list, this makes one entry more than the limit.
  for (std::uint64_t i = 0; i < kUnpackMaxEntries; ++i) many.push_back(dir("app/" + std::to_string(i) + "/"));
  struct Case {
    std::string name, archive, error;
  } cases[] = {
      {"too many entries", tar_gz(many, 64 << 20),
       "The update archive has more than 100000 entries"},
      {"too much content", tar_claiming(kUnpackMaxBytes + 1),
       "The update archive unpacks to more than 2 GiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir base;
    auto done = extract_app_archive(c.archive, base.path);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.error);
    // Extraction goes straight into the base directory, so a count of zero shows that not even the
    // first entry was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(base.path), fs::directory_iterator{}), 0);
  }
  // Just within the limits, the claim is believed until the data runs out.
  TempDir base;
  // Still fails, as the content is missing, but not with the limit's message: a size equal to the
  // limit is allowed.
  auto at_limit = extract_app_archive(tar_claiming(kUnpackMaxBytes), base.path);
  ASSERT_FALSE(at_limit);
  EXPECT_EQ(at_limit.error().find("2 GiB"), std::string::npos) << at_limit.error();
}
