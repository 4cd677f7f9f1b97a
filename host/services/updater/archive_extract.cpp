/*
 * Turns a gzip-compressed tar held in memory into files below an open folder, in two passes with a
 * fresh reader each. The first pass adds up entries and sizes; the second starts again at the
 * first byte, splits each entry's path, drops its first component and hands the rest to
 * write_entry. That function tells hard links, folders, symbolic links and regular files apart,
 * checks link targets, and leaves the writing to one TreeWriter shared by the whole pass. The mode
 * of the top-level folder is only noted on the way and goes to the writer's finish call after the
 * last entry. The first failure ends the run.
 */
#include "host/services/updater/archive_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/services/updater/tree_writer.h"
#include "host/services/updater/update_limits.h"

namespace nb::updater {
namespace {

namespace fs = std::filesystem;
using Parts = PathParts;

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Hands the in-memory archive to the decompressor in 32 KiB blocks.
struct MemorySource {
  std::string_view data;
  std::size_t pos = 0;
};

la_ssize_t read_block(archive*, void* user, const void** buffer) {
  auto* src = static_cast<MemorySource*>(user);
  // At the end of the data this is zero, and a block of zero bytes is how libarchive learns that
  // the input is over.
  std::size_t n = std::min(kExtractBufferBytes, src->data.size() - src->pos);
  *buffer = src->data.data() + src->pos;
  src->pos += n;
  return static_cast<la_ssize_t>(n);
}

// Path components without empty and "." ones; nullopt when a ".." appears.
std::optional<Parts> components(std::string_view path) {
  Parts parts;
  std::size_t start = 0;
  // The test is <= so that an empty path or one ending in a slash makes a last, empty round
  // instead of a special case. For example, "app/./bin//x" gives app, bin, x, and "app/" gives app
  // alone.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

Failure refused(const char* path, const std::string& why) {
  return Failure{"refusing archive entry `" + std::string(path ? path : "") + "`: " + why};
}

// Where a relative link target lands, judged by its text alone: false when
// it climbs above the extraction directory.
bool link_stays_inside(const Parts& link_path, std::string_view target) {
  // Starts in the folder that holds the link, so `link_path` must have at least one component. For
  // a link at lib/a/x, the target "../../bin" pops a and lib and then adds bin, which is inside;
  // "../../../bin" finds nothing left to pop at its third step and is refused.
  Parts at(link_path.begin(), link_path.end() - 1);
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t slash = target.find('/', start);
    std::string_view part = target.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      if (at.empty()) return false;
      at.pop_back();
    } else if (!part.empty() && part != ".") {
      at.emplace_back(part);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

using Reader = std::unique_ptr<archive, ReadDeleter>;

// libarchive keeps the address of `source` and reads through it on every later call, so the source
// must outlive the reader and stay where it is. Both callers declare it first for that reason.
Outcome<Reader> open_reader(MemorySource& source) {
  Reader in(archive_read_new());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open(in.get(), &source, nullptr, read_block, nullptr) != ARCHIVE_OK)
    return Failure{archive_error_string(in.get())};
  return in;
}

// Counts entries and content from the headers alone (the data is skipped),
// so an archive past the limits is refused before anything is written.
Outcome<Done> check_unpack_limits(std::string_view archive_bytes) {
  MemorySource source{archive_bytes};
  auto in = open_reader(source);
  if (!in) return in.failure();
  std::uint64_t entries = 0, content = 0;
  while (true) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(in->get(), &entry);
    if (rc == ARCHIVE_EOF) return Done{};
    // Warnings are let through, since the entry is still usable then; the codes below ARCHIVE_WARN
    // mean that the entry or the whole archive could not be read.
    if (rc < ARCHIVE_WARN) return Failure{archive_error_string(in->get())};
    if (++entries > kUnpackMaxEntries)
      return Failure{"The update archive has more than " + std::to_string(kUnpackMaxEntries) +
                     " entries"};
    const la_int64_t size = archive_entry_size(entry);
    if (size > 0) content += static_cast<std::uint64_t>(size);
    // Tested after each addition and not once at the end, so the count stops at the first entry
    // that passes the limit.
    if (content > kUnpackMaxBytes) return Failure{"The update archive unpacks to more than 2 GiB"};
  }
}

timespec entry_mtime(archive_entry* entry) {
  // UTIME_OMIT in the nanosecond field tells the kernel to leave that time as it is; the seconds
  // are then ignored.
  if (!archive_entry_mtime_is_set(entry)) return {0, UTIME_OMIT};
  return {static_cast<time_t>(archive_entry_mtime(entry)), archive_entry_mtime_nsec(entry)};
}

// Copies the entry's data blocks into `file`.
Outcome<Done> write_data(archive* in, int file) {
  const void* block;
  size_t size;
  la_int64_t offset;
  int rc;
  while ((rc = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
    const char* bytes = static_cast<const char*>(block);
    for (size_t done = 0; done < size;) {
      // Each block carries its own offset, because a sparse file has gaps that come with no data.
      // A short write goes on where it stopped: if 6 of 10 bytes at offset 4096 are taken, the
      // next call writes 4 bytes at 4102.
      ssize_t n = ::pwrite(file, bytes + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Failure{std::error_code(errno, std::generic_category()).message()};
      done += static_cast<size_t>(n);
    }
  }
  // The loop ends on every code but ARCHIVE_OK, so a mere warning in the middle of the content
  // also fails the entry; only a proper end of data counts as success.
  if (rc != ARCHIVE_EOF) return Failure{archive_error_string(in)};
  return Done{};
}

Outcome<Done> write_entry(archive* in, archive_entry* entry, TreeWriter& writer,
                          const Parts& parts) {
  const mode_t type = archive_entry_filetype(entry);
  const mode_t perm = archive_entry_perm(entry);
  // A hard link is known by its target being set and not by its file type, so this test has to
  // come before those on the type.
  if (const char* hardlink = archive_entry_hardlink(entry)) {
    auto target = components(hardlink);
    // The target is a path within the archive and so still begins with the top-level directory. It
    // needs a second component to name something below it: "app/bin/x" becomes bin/x, while "app"
    // alone would leave nothing.
    if (hardlink[0] == '/' || !target || target->size() < 2)
      return Failure{"the link points outside the extraction directory"};
    target->erase(target->begin());
    return writer.hardlink(parts, *target);
  }
  if (type == AE_IFDIR) return writer.directory(parts, perm, entry_mtime(entry));
  if (type == AE_IFLNK) {
    const char* target = archive_entry_symlink(entry);
    if (!target || target[0] == '/' || !link_stays_inside(parts, target))
      return Failure{"the link points outside the extraction directory"};
    return writer.symlink(parts, target);
  }
  if (type != AE_IFREG) return Failure{"device, FIFO and socket nodes are not allowed"};
  auto file = writer.regular_file(parts);
  if (!file) return file.failure();
  if (auto written = write_data(in, file->get()); !written) return written;
  const la_int64_t size = archive_entry_size(entry);
  // The size from the header goes along because a sparse file can end in a gap, which no data
  // block would show.
  return writer.finish_file(*file, perm, size > 0 ? static_cast<off_t>(size) : 0,
                            entry_mtime(entry));
}

}  // namespace

Outcome<Done> extract_app_archive_at(std::string_view archive_bytes, int dest, ExtractModes modes) {
  auto limits = check_unpack_limits(archive_bytes);
  if (!limits) return limits;

  // The counting pass has used up its own reader, and a stream reader cannot go back, so the
  // archive is decompressed a second time.
  MemorySource source{archive_bytes};
  auto reader = open_reader(source);
  if (!reader) return reader.failure();
  Reader in = std::move(*reader);
  TreeWriter writer(dest, modes == ExtractModes::root_owned);
  std::optional<mode_t> root_mode;

  while (true) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(in.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return Failure{archive_error_string(in.get())};

    const char* path = archive_entry_pathname(entry);
    // This must be checked before the path is split: components() drops the empty part before a
    // leading slash, which would turn "/etc/x" into a relative path.
    if (!path || path[0] == '/') return refused(path, "absolute path");
    const std::string name = path;
    auto parts = components(name);
    if (!parts) return refused(path, "the path leaves the extraction directory");
    // An entry such as "./" names no component at all, and erasing the first one below would be
    // undefined on an empty list.
    if (parts->empty()) continue;
    parts->erase(parts->begin());  // the archive's top-level directory
    if (parts->empty()) {
      // If the top-level directory is listed more than once, the last mode counts; if it is never
      // listed, the value stays empty.
      if (archive_entry_filetype(entry) == AE_IFDIR) root_mode = archive_entry_perm(entry);
      continue;
    }
    if (auto written = write_entry(in.get(), entry, writer, *parts); !written)
      return Failure{"cannot unpack archive entry `" + name + "`: " + written.error()};
  }
  // The new directory keeps the mode the archive gives its top level; the
  // fresh temporary directory would otherwise leave it private to its owner.
  return writer.finish(root_mode);
}

Outcome<Done> extract_app_archive(std::string_view archive_bytes, const fs::path& dest,
                                  ExtractModes modes) {
  // The caller's path as it stands now, links in it resolved once.
  std::error_code ec;
  // open_dir_path() wants an absolute path and refuses every symbolic link in it, so a relative
  // path or one through a link would fail without this step.
  const fs::path canonical = fs::canonical(dest, ec);
  if (ec) return Failure{ec.message()};
  auto dir = open_dir_path(canonical);
  if (!dir) return dir.failure();
  return extract_app_archive_at(archive_bytes, dir->get(), modes);
}

}  // namespace nb::updater
