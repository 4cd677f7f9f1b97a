// A route's proxies as GLib's resolver, for a libsoup session. With a
// resolver of its own, libsoup never consults the desktop's proxy settings
// or a PAC file.
#pragma once

#include <gio/gio.h>

#include "host/base/glib_ptr.h"
#include "host/services/http/proxy_route.h"

namespace nb::http {

GObjectPtr<GProxyResolver> proxy_resolver_for(const ProxyRoute& route);

}  // namespace nb::http
