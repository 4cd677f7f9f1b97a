// The version text compiled into this executable. A separate translation unit
// so a test build can carry a different version without touching the rest.
#pragma once

namespace nb {

const char* build_version();

}  // namespace nb
