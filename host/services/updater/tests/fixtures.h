// Fixtures made at test time: temporary directories, gzip-compressed tar
// archives (including hostile ones) and minisign keys and signatures made
// with the minisign tool.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace nb::test {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  explicit TempDir(const fs::path& parent = fs::temp_directory_path()) {
    std::string pattern = (parent / "nb-updater-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// A folder that only root may change, all the way up to "/", for what root
// is to trust (the system's temporary folder is writable by everyone).
inline fs::path root_only_folder() {
  for (const char* candidate : {"/run", "/var/cache", "/var/lib"}) {
    bool trusted = true;
    for (fs::path p = candidate; trusted; p = p.parent_path()) {
      struct stat st;
      trusted = ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
                !(st.st_mode & 022);
      if (p == p.root_path()) break;
    }
    if (trusted) return candidate;
  }
  return "/";
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Every path under `root` with what it holds (file text, "->target", "/").
inline std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(fs::symlink_status(root))) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = e.path().lexically_relative(root).string();
    if (e.is_symlink()) out.push_back(rel + " ->" + fs::read_symlink(e.path()).string());
    else if (e.is_directory()) out.push_back(rel + "/");
    else out.push_back(rel + "=" + read_file(e.path()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Entry {
  std::string path;
  mode_t type = AE_IFREG;
  std::string content;  // file contents
  std::string link;     // symlink target, or hardlink target when `hardlink`
  mode_t perm = 0644;
  bool hardlink = false;
};

inline Entry dir(std::string path) { return {std::move(path), AE_IFDIR, "", "", 0755}; }
inline Entry file(std::string path, std::string content, mode_t perm = 0644) {
  return {std::move(path), AE_IFREG, std::move(content), "", perm};
}
inline Entry link_entry(std::string path, std::string target) {
  return {std::move(path), AE_IFLNK, "", std::move(target), 0777};
}

// A tar archive of `entries`, in memory, gzip-compressed unless `plain`.
inline std::string tar_gz(const std::vector<Entry>& entries, std::size_t max_bytes = 1 << 22,
                          bool plain = false) {
  std::vector<char> buffer(max_bytes);
  size_t used = 0;
  archive* a = archive_write_new();
  if (!plain) archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.perm);
    if (e.hardlink) archive_entry_set_hardlink(entry, e.link.c_str());
    else if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    archive_entry_set_size(entry, e.type == AE_IFREG && !e.hardlink ? e.content.size() : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG && !e.hardlink) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

// `bytes` gzip-compressed as they are.
inline std::string gzip(const std::string& bytes) {
  std::vector<char> buffer(bytes.size() + (1 << 16));
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_raw(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_write_header(a, entry);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(entry);
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// What packaging signs into a release's trusted comment.
inline std::string release_comment(const std::string& version,
                                   const std::string& platform = "linux-x86_64") {
  return "nebulark-companion " + version + " " + platform;
}

// A minisign key pair without a password, made by the minisign tool (or one
// made earlier: `key.pub` and `key.sec` in `secret_dir`).
struct MinisignKey {
  fs::path dir;
  fs::path secret_key;
  std::string public_key_base64;  // Base64 of the public-key file, as configured

  explicit MinisignKey(const fs::path& where) : dir(where), secret_key(where / "key.sec") {
    fs::create_directories(dir);
    run("minisign -G -W -p '" + (dir / "key.pub").string() + "' -s '" + secret_key.string() +
        "' >/dev/null");
    public_key_base64 = base64(read_file(dir / "key.pub"));
  }
  MinisignKey(const fs::path& work, const fs::path& public_key, const fs::path& secret)
      : dir(work), secret_key(secret), public_key_base64(base64(read_file(public_key))) {}

  // Base64 of the signature file for `data` ("ED" prehashed, or legacy "Ed").
  std::string sign(const std::string& data, bool legacy = false,
                   const std::string& trusted_comment = release_comment("0.3.0")) const {
    fs::path file = dir / "payload";
    write_file(file, data);
    run("minisign -S -s '" + secret_key.string() + "' -m '" + file.string() + "' -x '" +
        (dir / "payload.sig").string() + "' -t '" + trusted_comment + "'" +
        (legacy ? " -l" : "") + " </dev/null >/dev/null");
    return base64(read_file(dir / "payload.sig"));
  }
};

}  // namespace nb::test
