// Serves the embedded page to WebKit under the custom scheme "nebulark".
#pragma once

#include "host/assets/asset_table.h"
#include "host/base/app_origin.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace nb {

// Registers the scheme on `context` (once per context) as a secure,
// CORS-enabled origin, answered from `table`, which must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& table);

}  // namespace nb
