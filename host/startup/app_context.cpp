#include "host/startup/app_context.h"

#include <stdexcept>

#include "host/assets/asset_table.h"
#include "host/assets/default_icon.h"
#include "host/assets/icon_art.h"
#include "host/services/updater/semver.h"
#include "host/services/updater/update_endpoint.h"
#include "host/startup/build_config.h"
#include "host/startup/build_version.h"

namespace nb {

Outcome<AppContext> make_app_context() {
  AppContext context;
  context.product_name = NB_PRODUCT_NAME;
  context.version = build_version();
  if (!Semver::parse(context.version))
    return Failure{"invalid version `" + context.version + "`: not a semantic version"};
  context.website_url = NB_WEBSITE_URL;
  context.development_build = NB_DEVELOPMENT_BUILD != 0;
  context.update_endpoints = {updater::default_endpoint(NB_BACKEND_URL)};
  context.update_public_key = NB_UPDATE_PUBKEY;

  ShellSettings& shell = context.shell;
  shell.identifier = NB_APP_IDENTIFIER;
  MainWindowSpec main;
  main.title = context.product_name;
  // The bar is 400 page pixels wide, and wider where its status needs more
  // room than that leaves (a long status word beside the shop button).
  main.max_width = 640;
  shell.windows.push_back(main);
  shell.assets = &embedded_assets();
  shell.icon = IconBitmap{kDefaultIconSize, kDefaultIconSize, kDefaultIconRgba};
  shell.icon_art = icon_art();

  try {
    context.permissions = make_permission_set(context.website_url);
  } catch (const std::runtime_error& e) {
    return Failure{e.what()};
  }
  return context;
}

}  // namespace nb
