// The update archive extractor, writing into a private temporary folder.
// Nothing is ever created outside the extraction folder, and nothing in it
// keeps a set-user-id or set-group-id bit. The first byte picks the mode.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/services/updater/archive_extract.h"
#include "tests/fuzz/targets/fuzz_input.h"

namespace fs = std::filesystem;

namespace {

fs::path work;

std::size_t entries_in(const fs::path& folder) {
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// The extraction folder sits in a fenced folder of its own: beside it only
// an empty marker folder, which must stay empty; above it the private folder,
// which must hold only the fence.
void check_nothing_outside(const fs::path& fence) {
  NB_FUZZ_CHECK(entries_in(work) == 1, "something was created beside the fence");
  NB_FUZZ_CHECK(entries_in(fence) == 2, "something was created beside the extraction folder");
  NB_FUZZ_CHECK(entries_in(fence / "marker") == 0, "something was created in a sibling folder");
}

void check_no_set_id_bits(const fs::path& root) {
  struct stat st;
  NB_FUZZ_CHECK(::lstat(root.c_str(), &st) == 0 && !(st.st_mode & (S_ISUID | S_ISGID)), root.string());
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it); it.increment(ec)) {
    NB_FUZZ_CHECK(::lstat(it->path().c_str(), &st) == 0, it->path().string());
    if (!S_ISLNK(st.st_mode)) NB_FUZZ_CHECK(!(st.st_mode & (S_ISUID | S_ISGID)), it->path().string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "nb-fuzz-extract-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  work = pattern;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(work, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto modes = data[0] & 1 ? nb::updater::ExtractModes::root_owned : nb::updater::ExtractModes::as_archived;
  const fs::path fence = work / "fence";
  const fs::path dest = fence / "extract";
  fs::create_directories(dest);
  fs::create_directories(fence / "marker");
  auto done = nb::updater::extract_app_archive(nb::fuzz::text_of(data + 1, size - 1), dest, modes);
  check_nothing_outside(fence);
  if (done) check_no_set_id_bits(dest);
  std::error_code ec;
  fs::remove_all(fence, ec);
  NB_FUZZ_CHECK(!ec, ec.message());
  return 0;
}
