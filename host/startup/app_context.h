// The compiled-in application context: configuration, embedded page, icon,
// product information and the page's permission set. Built once at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/assets/asset_table.h"
#include "host/operations/permission_set.h"
#include "host/services/updater/semver.h"

namespace nb {

struct MainWindowSpec {
  std::string label = "main";
  std::string title;
  double width = 400, height = 40;
  double min_width = 400, min_height = 40;
  double max_width = 400;  // height unlimited
  bool resizable = true;
  bool decorations = false;
  bool transparent = true;
  bool shadow = false;
  bool always_on_top = true;
  bool visible = true;
  bool focused = true;
};

struct UpdateSettings {
  std::vector<std::string> endpoints;
  std::string public_key;  // Base64 of a minisign public-key file
};

struct HostConfig {
  std::string product_name;
  std::string version;  // as written in the build
  Semver semver;        // parsed at context creation
  std::string identifier;
  std::vector<MainWindowSpec> windows;
  std::string backend_url;
  std::string website_url;
  bool development_build = true;
  UpdateSettings update;
};

struct ProductInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// 32 x 32 RGBA, rows top to bottom, 4,096 bytes.
struct IconBitmap {
  int width = 0;
  int height = 0;
  const std::uint8_t* rgba = nullptr;
};

struct AppContext {
  HostConfig config;
  const AssetTable* assets = nullptr;
  IconBitmap default_icon;
  ProductInfo product;
  PermissionSet permissions;
};

// Builds the context; throws std::runtime_error when a built-in value does not
// parse (version, URL, pattern).
AppContext make_app_context();

}  // namespace nb
