// The page scripts kept in scripts/*.js, embedded at build time.
#pragma once

namespace nb::scripts {

// A function expression taking (key, label, origin); the caller appends the call.
extern const char* const kBridgeGlobal;
extern const char* const kNotification;
extern const char* const kDragRegion;
extern const char* const kLinkRule;
extern const char* const kKeyboardNeed;

}  // namespace nb::scripts
