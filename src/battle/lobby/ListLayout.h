#pragma once
// Stacks the active children of a list container from its top down, each as wide as
// the container and as tall as its own rectangle, so that the lobby's room and player
// entries (made as children in any number) do not sit on top of each other.
#include "engine.h"

namespace game {

class ListLayout : public engine::Behaviour {
 public:
  float spacing = 0;  // canvas units between two entries

  void lateFrame() override;
};

}  // namespace game
