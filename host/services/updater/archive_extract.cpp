#include "host/services/updater/archive_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/services/updater/update_limits.h"

namespace nb::updater {
namespace {

namespace fs = std::filesystem;
using Parts = std::vector<std::string>;

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Hands the in-memory archive to the decompressor in 32 KiB blocks.
struct MemorySource {
  std::string_view data;
  std::size_t pos = 0;
};

la_ssize_t read_block(archive*, void* user, const void** buffer) {
  auto* src = static_cast<MemorySource*>(user);
  std::size_t n = std::min(kExtractBufferBytes, src->data.size() - src->pos);
  *buffer = src->data.data() + src->pos;
  src->pos += n;
  return static_cast<la_ssize_t>(n);
}

// Path components without empty and "." ones; nullopt when a ".." appears.
std::optional<Parts> components(std::string_view path) {
  Parts parts;
  std::size_t start = 0;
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

std::string join(const Parts& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

Failure refused(const char* path, const std::string& why) {
  return Failure{"refusing archive entry `" + std::string(path ? path : "") + "`: " + why};
}

// Where a relative link target lands, judged by its text alone: false when
// it climbs above the extraction directory.
bool link_stays_inside(const Parts& link_path, std::string_view target) {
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

// After extraction: every symbolic link, followed through the links it
// meets, must still end inside `root`.
Outcome<Done> check_links(const fs::path& root) {
  std::error_code ec;
  const std::string prefix = root.string() + "/";
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    fs::path resolved = fs::weakly_canonical(it->path(), ec);
    std::string r = resolved.string();
    if (ec || (r != root.string() && r.rfind(prefix, 0) != 0))
      return Failure{"refusing archive entry `" + fs::relative(it->path(), root).string() +
                     "`: the link points outside the extraction directory"};
  }
  if (ec) return Failure{ec.message()};
  return Done{};
}

// libarchive leaves the error text unset after some failures.
std::string error_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "the update archive is damaged";
}

using Reader = std::unique_ptr<archive, ReadDeleter>;

Outcome<Reader> open_reader(MemorySource& source) {
  Reader in(archive_read_new());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open(in.get(), &source, nullptr, read_block, nullptr) != ARCHIVE_OK)
    return Failure{error_text(in.get())};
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
    if (rc < ARCHIVE_WARN) return Failure{error_text(in->get())};
    if (++entries > kUnpackMaxEntries)
      return Failure{"The update archive has more than " + std::to_string(kUnpackMaxEntries) +
                     " entries"};
    const la_int64_t size = archive_entry_size(entry);
    if (size > 0) content += static_cast<std::uint64_t>(size);
    if (content > kUnpackMaxBytes) return Failure{"The update archive unpacks to more than 2 GiB"};
  }
}

constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

mode_t root_owned_perm(mode_t type, mode_t perm) {
  return type == AE_IFDIR || (perm & 0111) ? 0755 : 0644;
}

// For a root install: every entry owned by root with the normalised modes,
// whatever the writer did. Symbolic links keep their own (unused) bits.
Outcome<Done> seal_root_owned(const fs::path& root) {
  std::error_code ec;
  auto seal = [](const fs::path& p) -> Outcome<Done> {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || ::lchown(p.c_str(), 0, 0) != 0)
      return Failure{std::error_code(errno, std::generic_category()).message()};
    if (S_ISLNK(st.st_mode)) return Done{};
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return Failure{"unexpected file type"};
    mode_t type = S_ISDIR(st.st_mode) ? AE_IFDIR : AE_IFREG;
    if (::chmod(p.c_str(), root_owned_perm(type, st.st_mode & 07777)) != 0)
      return Failure{std::error_code(errno, std::generic_category()).message()};
    return Done{};
  };
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (auto sealed = seal(it->path()); !sealed)
      return Failure{"cannot seal `" + fs::relative(it->path(), root).string() + "`: " + sealed.error()};
  }
  if (ec) return Failure{ec.message()};
  return Done{};
}

}  // namespace

Outcome<Done> extract_app_archive(std::string_view archive_bytes, const fs::path& dest_in,
                                  ExtractModes modes) {
  std::error_code ec;
  // A canonical root, so the symlink guard of the writer never trips over
  // links in the temporary directory's own path.
  const fs::path dest = fs::canonical(dest_in, ec);
  if (ec) return Failure{ec.message()};

  auto limits = check_unpack_limits(archive_bytes);
  if (!limits) return limits;

  MemorySource source{archive_bytes};
  auto reader = open_reader(source);
  if (!reader) return reader.failure();
  Reader in = std::move(*reader);
  const bool root_owned = modes == ExtractModes::root_owned;

  std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  std::optional<mode_t> root_mode;

  while (true) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(in.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return Failure{error_text(in.get())};

    const char* name = archive_entry_pathname(entry);
    if (!name || name[0] == '/') return refused(name, "absolute path");
    const std::string original = name;  // `name` dies with the pathname rewrite below
    auto parts = components(name);
    if (!parts) return refused(name, "the path leaves the extraction directory");
    if (parts->empty()) continue;
    parts->erase(parts->begin());  // the archive's top-level directory
    const mode_t type = archive_entry_filetype(entry);
    if (parts->empty()) {
      if (type == AE_IFDIR) root_mode = archive_entry_perm(entry) & ~kSetIdBits;
      continue;
    }

    if (const char* hardlink = archive_entry_hardlink(entry)) {
      if (hardlink[0] == '/') return refused(name, "the link points outside the extraction directory");
      auto target = components(hardlink);
      if (!target || target->size() < 2)
        return refused(name, "the link points outside the extraction directory");
      target->erase(target->begin());
      archive_entry_set_hardlink(entry, (dest / join(*target)).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || target[0] == '/' || !link_stays_inside(*parts, target))
        return refused(name, "the link points outside the extraction directory");
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return refused(name, "device, FIFO and socket nodes are not allowed");
    }

    if (root_owned && type != AE_IFLNK)
      archive_entry_set_perm(entry, root_owned_perm(type, archive_entry_perm(entry)));
    // libarchive keeps these bits when the entry's owner is the one writing
    // (root's own entries when the program runs as root).
    archive_entry_set_perm(entry, archive_entry_perm(entry) & ~kSetIdBits);
    archive_entry_set_pathname(entry, (dest / join(*parts)).c_str());
    // The writer also refuses to write through any symbolic link.
    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
      return Failure{"cannot unpack archive entry `" + original +
                     "`: " + error_text(out.get())};
    if (archive_entry_size(entry) > 0) {
      const void* block;
      size_t size;
      la_int64_t offset;
      while ((rc = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
          return Failure{error_text(out.get())};
      }
      if (rc != ARCHIVE_EOF) return Failure{error_text(in.get())};
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
      return Failure{error_text(out.get())};
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return Failure{error_text(out.get())};

  auto links = check_links(dest);
  if (!links) return links;
  if (root_owned) {
    auto sealed = seal_root_owned(dest);
    if (!sealed) return sealed;
    if (::lchown(dest.c_str(), 0, 0) != 0)
      return Failure{std::error_code(errno, std::generic_category()).message()};
    root_mode = 0755;
  }
  // The new directory keeps the mode the archive gives its top level; the
  // fresh temporary directory would otherwise leave it private to its owner.
  if (::chmod(dest.c_str(), root_mode.value_or(0755)) != 0)
    return Failure{std::error_code(errno, std::generic_category()).message()};
  return Done{};
}

}  // namespace nb::updater
