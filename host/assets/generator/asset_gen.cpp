// Build-time generator: turns the built page folder into C++ source holding
// every file brotli-compressed under the key "/" + its relative path, found
// through a perfect hash; turns the first icon into the 32 x 32 RGBA default
// window icon, and keeps every icon's PNG file as it is (already compressed),
// smallest first, as the art drawn for each size.
//
//   nb_asset_gen <page-dir> <output.cpp> <icon.png>...
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <iterator>
#include <utility>
#include <vector>

#include "host/assets/asset_hash.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;
  std::vector<std::uint8_t> compressed;
};

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), data.data(), &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::vector<Entry> collect(const fs::path& root) {
  std::vector<Entry> entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    // The SVG logo is referred to by nothing in the page.
    if (item.path().extension() == ".svg") continue;
    std::string key = "/" + fs::relative(item.path(), root).generic_string();
    entries.push_back({key, compress(read_file(item.path()))});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  if (entries.empty()) throw std::runtime_error("no page files in " + root.string());
  return entries;
}

// Finds a seed for which every key lands in its own slot.
std::pair<std::uint32_t, std::vector<int>> perfect_hash(const std::vector<Entry>& entries) {
  std::size_t slots = 1;
  while (slots < entries.size() * 2) slots <<= 1;
  for (;; slots <<= 1) {
    for (std::uint32_t seed = 1; seed < 100000; ++seed) {
      std::vector<int> table(slots, -1);
      bool ok = true;
      for (std::size_t i = 0; i < entries.size() && ok; ++i) {
        auto slot = nb::asset_hash(entries[i].key, seed) & (slots - 1);
        if (table[slot] != -1) ok = false;
        else table[slot] = static_cast<int>(i);
      }
      if (ok) return {seed, table};
    }
  }
}

std::vector<std::uint8_t> icon_rgba(const char* path) {
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(path, &error);
  if (!loaded) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error(std::string("cannot load icon ") + path + ": " + text);
  }
  GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  GdkPixbuf* icon = with_alpha;
  if (gdk_pixbuf_get_width(icon) != 32 || gdk_pixbuf_get_height(icon) != 32) {
    icon = gdk_pixbuf_scale_simple(with_alpha, 32, 32, GDK_INTERP_HYPER);
    g_object_unref(with_alpha);
  }
  const guint8* pixels = gdk_pixbuf_read_pixels(icon);
  int stride = gdk_pixbuf_get_rowstride(icon);
  std::vector<std::uint8_t> out;
  out.reserve(32 * 32 * 4);
  for (int y = 0; y < 32; ++y) out.insert(out.end(), pixels + y * stride, pixels + y * stride + 32 * 4);
  g_object_unref(icon);
  return out;
}

// The file's bytes and its (square) size in pixels.
std::pair<int, std::vector<std::uint8_t>> icon_art(const char* path) {
  int width = 0, height = 0;
  if (!gdk_pixbuf_get_file_info(path, &width, &height) || width <= 0 || width != height)
    throw std::runtime_error(std::string("not a square icon: ") + path);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.eof() && !in) throw std::runtime_error(std::string("cannot read ") + path);
  return {width, std::move(bytes)};
}

void write_bytes(std::ostream& out, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << static_cast<unsigned>(bytes[i]) << ',';
    if (i % 24 == 23) out << '\n';
  }
  out << '\n';
}

std::string cpp_string_literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: nb_asset_gen <page-dir> <output.cpp> <icon.png>...\n";
    return 2;
  }
  const char* output = argv[2];
  try {
    auto entries = collect(argv[1]);
    auto [seed, table] = perfect_hash(entries);
    auto icon = icon_rgba(argv[3]);
    std::vector<std::pair<int, std::vector<std::uint8_t>>> art;
    for (int i = 3; i < argc; ++i) art.push_back(icon_art(argv[i]));
    std::sort(art.begin(), art.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::ostringstream out;
    out << "// Generated by nb_asset_gen from the built page; do not edit.\n"
        << "#include <cstdint>\n#include <string_view>\n\n"
        << "#include \"host/assets/asset_hash.h\"\n"
        << "#include \"host/assets/asset_table.h\"\n"
        << "#include \"host/assets/default_icon.h\"\n"
        << "#include \"host/assets/icon_art.h\"\n\n"
        << "namespace nb {\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      out << "// " << entries[i].key << "\nconst std::uint8_t kData" << i << "[] = {\n";
      write_bytes(out, entries[i].compressed);
      out << "};\n";
    }
    out << "\nconst Asset kAssets[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
      out << "  {" << cpp_string_literal(entries[i].key) << ", kData" << i << ", sizeof kData" << i << "},\n";
    out << "};\n\nconst int kSlots[] = {";
    for (int slot : table) out << slot << ',';
    out << "};\n\n"
        << "class EmbeddedAssets final : public AssetTable {\n public:\n"
        << "  const Asset* find(std::string_view key) const override {\n"
        << "    int index = kSlots[asset_hash(key, " << seed << "u) & " << (table.size() - 1)
        << "u];\n"
        << "    if (index < 0 || kAssets[index].key != key) return nullptr;\n"
        << "    return &kAssets[index];\n  }\n};\n\n"
        << "}  // namespace\n\n"
        << "const AssetTable& embedded_assets() {\n  static const EmbeddedAssets table;\n"
        << "  return table;\n}\n\n"
        << "const std::uint8_t kDefaultIconRgba[kDefaultIconBytes] = {\n";
    write_bytes(out, icon);
    out << "};\n\n";
    for (std::size_t i = 0; i < art.size(); ++i) {
      out << "// The icon drawn at " << art[i].first << " px\nconst std::uint8_t kArt" << i << "[] = {\n";
      write_bytes(out, art[i].second);
      out << "};\n";
    }
    out << "\nconst std::vector<IconArt>& icon_art() {\n  static const std::vector<IconArt> art{\n";
    for (std::size_t i = 0; i < art.size(); ++i)
      out << "    {" << art[i].first << ", kArt" << i << ", sizeof kArt" << i << "},\n";
    out << "  };\n  return art;\n}\n\n}  // namespace nb\n";

    // Rewrite only on change so an unchanged page does not rebuild the host.
    std::string text = out.str();
    std::ifstream old(output, std::ios::binary);
    std::string previous{std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()};
    if (previous != text) {
      std::ofstream file(output, std::ios::binary | std::ios::trunc);
      file << text;
      if (!file) throw std::runtime_error(std::string("cannot write ") + output);
    }
  } catch (const std::exception& e) {
    std::cerr << "nb_asset_gen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
