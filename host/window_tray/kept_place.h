// Where the bar was when it was hidden, so that it comes back exactly there,
// and which positions reported after a show (or after the program put it
// somewhere) are the player's. Window managers place a window anew each time
// it is mapped (centred, cascaded, under a top bar): such a placement is
// neither kept nor reported as a move; the window is put back instead.
// Portable: the window glue feeds it hides, shows and the positions the
// window system reports, in physical pixels.
#pragma once

#include <optional>

#include "host/shell/window.h"

namespace nb {

class KeptPlace {
 public:
  // How often a show puts the bar back before leaving it where the window
  // manager insists on having it.
  static constexpr int kMaxMovesBack = 3;

  struct Verdict {
    bool players_move = false;       // record it as a move of the bar
    std::optional<Point> move_back;  // put the bar here instead
  };

  // The bar is being hidden (or minimised) while at `at`, if known. A hide
  // before a show has settled keeps the place the show was going to.
  void hidden(std::optional<Point> at);
  // The bar is being shown: the place to put it, if one is kept. Until the
  // window reports that place (or settle() is called), other positions are
  // the window system's placement.
  std::optional<Point> showing();
  // The program puts the bar at `to` (a restored position). Shown, it is
  // placed there as after a show; hidden, it comes back there.
  void placed(Point to);
  // Ends a show's placement; later positions are the player's again.
  void settle();

  Verdict reported(Point position);

  bool is_hidden() const { return state_ == State::Hidden; }
  bool placing() const { return state_ == State::Placing; }
  // The kept place while hidden: where the bar is, as far as anyone asks.
  std::optional<Point> while_hidden() const;

 private:
  enum class State { Shown, Hidden, Placing };
  State state_ = State::Shown;
  std::optional<Point> place_;
  int moves_back_ = 0;
};

}  // namespace nb
