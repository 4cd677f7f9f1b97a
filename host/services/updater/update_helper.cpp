#include "host/services/updater/update_helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "host/services/updater/app_dir.h"
#include "host/services/updater/app_dir_install.h"
#include "host/services/updater/minisign_verify.h"
#include "host/services/updater/root_owned_path.h"
#include "host/services/updater/signed_release.h"
#include "host/services/updater/update_limits.h"

namespace nb::updater {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Reads a regular file once into memory, at most `limit` bytes. Not a link,
// a pipe or a device: the caller names the path, and root may open anything.
Outcome<std::string> read_once(const fs::path& path, std::uint64_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Failure{path.string() + ": " + errno_text(errno)};
  struct stat st;
  std::string bytes;
  std::optional<std::string> error;
  if (::fstat(fd, &st) != 0) error = errno_text(errno);
  else if (!S_ISREG(st.st_mode)) error = "not a regular file";
  else if (static_cast<std::uint64_t>(st.st_size) > limit) error = "too large";
  while (!error) {
    char buffer[64 * 1024];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno_text(errno);
    if (n <= 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > limit) error = "too large";
    else bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (error) return Failure{path.string() + ": " + *error};
  return bytes;
}

}  // namespace

Outcome<Done> run_update_helper(const HelperSettings& settings, const fs::path& target,
                                const fs::path& archive_path, const fs::path& signature_path) {
  // The one directory this helper may replace is its own, and only while
  // nobody but root could have put the helper there or changed the way to it.
  std::error_code ec;
  const fs::path own_path = fs::canonical(settings.own_executable, ec);
  if (ec) return Failure{"the helper cannot find itself"};
  if (auto trusted = check_root_owned_path(own_path); !trusted)
    return Failure{"the helper's location is not root's alone: " + trusted.error()};
  const fs::path own_dir = own_path.parent_path();
  if (!is_app_dir(own_dir)) return Failure{"the helper is not in an application directory"};
  if (!target.is_absolute() || fs::canonical(target, ec) != own_dir || ec ||
      fs::is_symlink(target, ec))
    return Failure{"the target is not the helper's own application directory"};

  auto signature = read_once(signature_path, kSignatureMaxBytes);
  if (!signature) return signature.failure();
  auto archive = read_once(archive_path, kArchiveMaxBytes);
  if (!archive) return archive.failure();

  // From here on only our own copies count.
  auto comment = verify_minisign(*archive, settings.public_key, *signature);
  if (!comment) return comment.failure();
  auto installed = Semver::parse(settings.installed_version);
  if (!installed) return Failure{"invalid installed version `" + settings.installed_version + "`"};
  auto allowed = check_signed_release(*comment, {nullptr, *installed});
  if (!allowed) return allowed;
  return install_root_owned(*archive, own_dir);
}

}  // namespace nb::updater
