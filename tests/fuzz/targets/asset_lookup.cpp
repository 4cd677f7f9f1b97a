// The asset lookup: any URL the web view asks our scheme for, against a
// small table of brotli-compressed entries. Paths come out as valid UTF-8.
#include <brotli/encode.h>

#include <map>
#include <string>
#include <vector>

#include "host/assets/asset_lookup.h"
#include "host/base/utf8.h"
#include "tests/fuzz/targets/fuzz_input.h"

namespace {

class SmallTable final : public nb::AssetTable {
 public:
  SmallTable() {
    add("/index.html", "<!doctype html><title>bar</title>");
    add("/assets/app.js", "console.log(1)");
    add("/assets/style.css", "body{}");
    add("/icons/icon.png", std::string("\x89PNG\r\n\x1a\n", 8));
    add("/sub/index.html", "<p>sub</p>");
    // The escaped bytes are é in UTF-8, so one key is not plain ASCII.
    add("/caf\xc3\xa9.txt", "accent");
  }
  const nb::Asset* find(std::string_view key) const override {
    // The map has no transparent comparator, so the view is copied into a string to search. The
    // result points into the map and lasts as long as the table.
    auto it = entries_.find(std::string(key));
    return it == entries_.end() ? nullptr : &it->second.asset;
  }

 private:
  struct Entry {
    std::string key;
    std::vector<std::uint8_t> bytes;
    nb::Asset asset;
  };
  void add(const std::string& key, const std::string& content) {
    // Holds the buffer's capacity going into the compressor and the bytes really written coming
    // out, which is what the second resize trims to.
    std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
    Entry& e = entries_[key];
    e.key = key;
    e.bytes.resize(size);
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                          reinterpret_cast<const std::uint8_t*>(content.data()), &size, e.bytes.data());
    e.bytes.resize(size);
    // Built last, because resizing can change the buffer's address and length. The entry is filled
    // in place in the map, whose nodes stay put when later keys are added.
    e.asset = nb::Asset{e.key, e.bytes.data(), e.bytes.size()};
  }
  std::map<std::string, Entry> entries_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and reused, so the entries are compressed once per process.
  static const SmallTable table;
  const auto url = nb::fuzz::text_of(data, size);
  const std::string path = nb::asset_request_path(url);
  NB_FUZZ_CHECK(nb::is_valid_utf8(path), path);
  // Decodes the whole URL as well, not just the path taken from it.
  NB_FUZZ_CHECK(nb::is_valid_utf8(nb::percent_decode_lossy(url)), url);
  auto response = nb::respond_to_asset_request(table, url);
  NB_FUZZ_CHECK(response.status >= 100 && response.status <= 599, url);
  (void)nb::asset_content_type(path, url);
  return 0;
}
