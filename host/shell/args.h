// Decoding named arguments of a call, with the invalid-arguments texts the
// page sees ("invalid args `tooltip` for command `set_tray_status`: command
// set_tray_status missing required key tooltip").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/shell/operation.h"

namespace nb {

std::string missing_key_error(std::string_view command, std::string_view key);
std::string invalid_type_error(std::string_view command, std::string_view key,
                               const json& value, std::string_view expected);

// Each reads `key` from `args`; on a missing or ill-typed value it answers the
// reply with the invalid-arguments text and returns nothing.
std::optional<std::string> string_arg(const json& args, std::string_view key,
                                      std::string_view command, Reply& reply);
std::optional<bool> bool_arg(const json& args, std::string_view key, std::string_view command,
                             Reply& reply);
std::optional<std::uint64_t> uint_arg(const json& args, std::string_view key,
                                      std::string_view command, Reply& reply);
std::optional<json> object_arg(const json& args, std::string_view key, std::string_view command,
                               Reply& reply);

}  // namespace nb
