#include "host/shell/args.h"

namespace nb {
namespace {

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

std::optional<std::string> string_arg(const json& args, std::string_view key,
                                      std::string_view command, Reply& reply) {
  const json* v = find(args, key);
  if (!v) {
    reply.error(missing_key_error(command, key));
    return std::nullopt;
  }
  if (!v->is_string()) {
    reply.error(invalid_type_error(command, key, *v, "a string"));
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<bool> bool_arg(const json& args, std::string_view key, std::string_view command,
                             Reply& reply) {
  const json* v = find(args, key);
  if (!v) {
    reply.error(missing_key_error(command, key));
    return std::nullopt;
  }
  if (!v->is_boolean()) {
    reply.error(invalid_type_error(command, key, *v, "a boolean"));
    return std::nullopt;
  }
  return v->get<bool>();
}

std::optional<std::uint64_t> uint_arg(const json& args, std::string_view key,
                                      std::string_view command, Reply& reply) {
  const json* v = find(args, key);
  if (!v) {
    reply.error(missing_key_error(command, key));
    return std::nullopt;
  }
  if (!v->is_number_unsigned() && !(v->is_number_integer() && v->get<std::int64_t>() >= 0)) {
    reply.error(invalid_type_error(command, key, *v, "an unsigned integer"));
    return std::nullopt;
  }
  return v->get<std::uint64_t>();
}

std::optional<json> object_arg(const json& args, std::string_view key, std::string_view command,
                               Reply& reply) {
  const json* v = find(args, key);
  if (!v) {
    reply.error(missing_key_error(command, key));
    return std::nullopt;
  }
  if (!v->is_object()) {
    reply.error(invalid_type_error(command, key, *v, "a map"));
    return std::nullopt;
  }
  return *v;
}

}  // namespace nb
