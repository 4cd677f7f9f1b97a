// URLs as the HTTP client reads them: libsoup 3 parses every http(s) URL,
// request and redirect alike, with GLib's GUri and these flags (its
// SOUP_HTTP_URI_FLAGS). A URL checked with the same flags names the host
// libsoup connects to.
#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

namespace nb {

inline constexpr GUriFlags kHttpUriFlags =
    static_cast<GUriFlags>(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                           G_URI_FLAGS_ENCODED_FRAGMENT | G_URI_FLAGS_SCHEME_NORMALIZE);

struct GUriUnref {
  void operator()(GUri* uri) const {
    if (uri) g_uri_unref(uri);
  }
};

using UriPtr = std::unique_ptr<GUri, GUriUnref>;

// The text of `uri`; nothing for a URL GLib has no text for (no host and a
// path starting "//", which it refuses with a critical warning).
inline std::optional<std::string> uri_text(GUri* uri) {
  const char* path = g_uri_get_path(uri);
  if (!g_uri_get_host(uri) && path && path[0] == '/' && path[1] == '/') return std::nullopt;
  char* text = g_uri_to_string(uri);
  if (!text) return std::nullopt;
  std::string out = text;
  g_free(text);
  return out;
}

}  // namespace nb
