// Reading JSON that comes from outside the program (the update server, the
// page's bridge messages, files on disk). Such a document may be nested
// without end; copying, printing and comparing a parsed document recurse
// once per level, so a deep one overflows the stack. Documents deeper than
// kMaxOutsideJsonDepth are refused while they are parsed, before anything
// deep is built.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nb {

// Far beyond any document the program reads (the deepest nests four levels).
inline constexpr int kMaxOutsideJsonDepth = 64;

// The document of `text`. Text that is not JSON, or nested deeper than
// kMaxOutsideJsonDepth, gives a discarded value (is_discarded()), or with
// `allow_exceptions` throws nlohmann::json::parse_error, whose text says
// what was wrong.
template <class Json = nlohmann::json>
Json parse_outside_json(std::string_view text, bool allow_exceptions = false) {
  using Event = nlohmann::json::parse_event_t;
  typename Json::parser_callback_t refuse_deep = [](int depth, Event event, Json&) {
    // `depth` counts the containers around the value; a container's own
    // start is reported at its parent's depth.
    const bool opens = event == Event::object_start || event == Event::array_start;
    if (depth + (opens ? 1 : 0) > kMaxOutsideJsonDepth)
      throw Json::parse_error::create(
          101, 0, "nested deeper than " + std::to_string(kMaxOutsideJsonDepth) + " levels", nullptr);
    return true;
  };
  try {
    return Json::parse(text, refuse_deep, allow_exceptions);
  } catch (const nlohmann::json::parse_error&) {
    if (allow_exceptions) throw;
    return Json(Json::value_t::discarded);
  }
}

}  // namespace nb
