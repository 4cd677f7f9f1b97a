// The compiled-in application context: build settings, product information,
// the embedded page, the default icon and the permission set.
#include "host/startup/app_context.h"

#include <stdexcept>

#include "host/assets/default_icon.h"
#include "host/startup/build_config.h"
#include "host/startup/build_version.h"

namespace nb {

AppContext make_app_context() {
  AppContext context;
  HostConfig& config = context.config;
  config.product_name = NB_PRODUCT_NAME;
  config.version = build_version();
  auto semver = Semver::parse(config.version);
  if (!semver)
    throw std::runtime_error("invalid version `" + config.version +
                             "`: not a semantic version");
  config.semver = *semver;
  config.identifier = NB_APP_IDENTIFIER;
  config.backend_url = NB_BACKEND_URL;
  config.website_url = NB_WEBSITE_URL;
  config.development_build = NB_DEVELOPMENT_BUILD != 0;
  config.update.endpoints = {config.backend_url +
                             "/desktop/update/{{target}}/{{arch}}/{{current_version}}"};
  config.update.public_key = NB_UPDATE_PUBKEY;

  MainWindowSpec main;
  main.label = "main";
  main.title = config.product_name;
  config.windows.push_back(main);

  context.assets = &embedded_assets();
  context.default_icon = IconBitmap{kDefaultIconSize, kDefaultIconSize, kDefaultIconRgba};

  context.permissions = make_permission_set(config.website_url);

  context.product = ProductInfo{config.product_name, config.version, "Nebulark",
                                "Nebulark Companion \u2014 ambient idle desktop client",
                                "nebulark-companion"};
  return context;
}

}  // namespace nb
