/*
 * Joins disk access to the record parser and serializer, so callers deal only in whole maps of
 * window states.
 */
#include "host/services/window_state/window_state_file.h"

#include "host/base/user_files.h"

namespace nb {

WindowStateMap load_window_state_file(const std::string& path) {
  auto text = read_whole_file(path);
  if (!text) return {};
  auto states = parse_window_states(*text);
  return states ? std::move(*states) : WindowStateMap{};
}

Outcome<Done> save_window_state_file(const std::string& path, const WindowStateMap& states) {
  auto slash = path.rfind('/');
  // "/a/b/f" creates "/a/b"; a bare name or "/f" has no folder to create.
  if (slash != std::string::npos && slash > 0) {
    if (auto made = make_directories(path.substr(0, slash)); !made) return made;
  }
  return write_file_atomically(path, serialize_window_states(states));
}

}  // namespace nb
