/*
 * Returns the override version when the build defines one, otherwise the regular version.
 */
#include "host/startup/build_version.h"

#include "host/startup/build_config.h"

namespace nb {

#ifdef NB_VERSION_OVERRIDE
const char* build_version() { return NB_VERSION_OVERRIDE; }
#else
const char* build_version() { return NB_VERSION; }
#endif

}  // namespace nb
