/*
 * Looks up a named argument in a call's JSON, checks its type and converts it, or answers the call
 * with an error text. The public readers differ only in the type test and the "expected" words
 * they pass to typed_arg, which does the work. An empty result means the reply is already used up,
 * so the caller has nothing left to do but return.
 */
#include "host/shell/args.h"

#include <functional>

namespace nb {
namespace {

// Scalars are shown with their value, arrays and objects by kind alone. The number 5 gives
// "integer `5`"; a string gets no backticks because dump() already puts it in quotes.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

// Arguments that are not an object count as having no keys. A key holding null is found, so it is
// reported as a wrong type and not as missing. The pointer leads into `args` and is valid only as
// long as that is.
const json* find(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  if (it == args.end()) return nullptr;
  return &*it;
}

}  // namespace

std::string missing_key_error(std::string_view command, std::string_view key) {
  return invalid_args(command, key,
                      "command " + std::string(command) + " missing required key " +
                          std::string(key));
}

std::string invalid_type_error(std::string_view command, std::string_view key, const json& value,
                               std::string_view expected) {
  return invalid_args(command, key,
                      "invalid type: " + describe(value) + ", expected " + std::string(expected));
}

namespace {

// `key`'s value when `fits` it; otherwise the reply is answered and nothing
// is returned.
template <class T, class Fits>
std::optional<T> typed_arg(const json& args, std::string_view key, std::string_view command,
                           Reply& reply, Fits fits, std::string_view expected) {
  const json* v = find(args, key);
  if (!v) {
    reply.error(missing_key_error(command, key));
    return std::nullopt;
  }
  // std::invoke lets `fits` be either a json member function, such as is_string, or a lambda.
  if (!std::invoke(fits, *v)) {
    reply.error(invalid_type_error(command, key, *v, expected));
    return std::nullopt;
  }
  return v->get<T>();
}

}  // namespace

std::optional<std::string> string_arg(const json& args, std::string_view key,
                                      std::string_view command, Reply& reply) {
  return typed_arg<std::string>(args, key, command, reply, &json::is_string, "a string");
}

std::optional<bool> bool_arg(const json& args, std::string_view key, std::string_view command,
                             Reply& reply) {
  return typed_arg<bool>(args, key, command, reply, &json::is_boolean, "a boolean");
}

std::optional<std::uint64_t> uint_arg(const json& args, std::string_view key,
                                      std::string_view command, Reply& reply) {
  // A json value made from a signed C++ integer is stored as signed even when it is positive, so
  // the sign is checked too: 5 passes in either form, while -1 and 5.0 are refused.
  auto is_unsigned = [](const json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
  };
  return typed_arg<std::uint64_t>(args, key, command, reply, is_unsigned, "an unsigned integer");
}

std::optional<json> object_arg(const json& args, std::string_view key, std::string_view command,
                               Reply& reply) {
  return typed_arg<json>(args, key, command, reply, &json::is_object, "a map");
}

}  // namespace nb
