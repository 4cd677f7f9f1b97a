// A route's proxies as GLib's resolver, for a libsoup session. With a
// resolver of its own, libsoup never consults the desktop's proxy settings
// or a PAC file. A direct route gives none: a session without a resolver
// connects with GLib's proxy handling off, which otherwise loads the
// desktop's default resolver (libproxy, GSettings) at the first connection
// only to be handed ours.
#pragma once

#include <gio/gio.h>

#include "host/base/glib_ptr.h"
#include "host/services/http/proxy_route.h"

namespace nb::http {

GObjectPtr<GProxyResolver> proxy_resolver_for(const ProxyRoute& route);

}  // namespace nb::http
