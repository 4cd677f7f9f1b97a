/*
 * Three states tell the player's moves from the window manager's placements: hidden() stores the
 * place, showing() returns it and enters Placing, and reported() answers with put-backs there.
 */
#include "host/window_tray/kept_place.h"

namespace nb {

void KeptPlace::hidden(std::optional<Point> at) {
  // While Placing, place_ already holds the target, and `at` may be the window manager's spot.
  if (state_ == State::Shown) place_ = at;
  state_ = State::Hidden;
}

std::optional<Point> KeptPlace::showing() {
  if (state_ != State::Hidden) return std::nullopt;
  if (!place_) {
    state_ = State::Shown;
    return std::nullopt;
  }
  state_ = State::Placing;
  moves_back_ = 0;
  return place_;
}

void KeptPlace::placed(Point to) {
  place_ = to;
  if (state_ == State::Hidden) return;
  state_ = State::Placing;
  moves_back_ = 0;
}

void KeptPlace::settle() {
  if (state_ == State::Placing) state_ = State::Shown;
}

KeptPlace::Verdict KeptPlace::reported(Point position) {
  switch (state_) {
    case State::Shown:
      return {true, std::nullopt};
    case State::Hidden:
      // Unmapping and reparenting report positions too; none is a move.
      return {};
    case State::Placing:
      // Placing is entered only with place_ filled.
      if (position.x == place_->x && position.y == place_->y) {
        state_ = State::Shown;
        return {};
      }
      // After three put-backs, a fourth differing report gets an empty verdict; the state stays
      // Placing.
      if (moves_back_ >= kMaxMovesBack) return {};
      ++moves_back_;
      return {false, place_};
  }
  return {};
}

std::optional<Point> KeptPlace::while_hidden() const {
  if (state_ == State::Hidden) return place_;
  return std::nullopt;
}

}  // namespace nb
