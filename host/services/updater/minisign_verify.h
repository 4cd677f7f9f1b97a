// Checks that bytes were signed by the holder of a minisign key: the
// prehashed ("ED", BLAKE2b-512) and legacy ("Ed") forms, and the global
// signature that binds the trusted comment.
#pragma once

#include <string>
#include <string_view>

#include "host/base/outcome.h"

namespace nb::updater {

// `public_key` is Base64 of a minisign public-key file; `signature` is Base64
// of a minisign signature file. Gives the trusted comment, which the key
// vouches for; fails with the text the page is to see.
Outcome<std::string> verify_minisign(std::string_view data, std::string_view public_key,
                                     std::string_view signature);

}  // namespace nb::updater
