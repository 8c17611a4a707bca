#pragma once
// Follows its collector: once the collection is complete the object sits at its
// point on every frame.
#include "adventure/items/cool2.h"
#include "engine.h"

namespace game {

class we2 : public engine::Behaviour {
 public:
  engine::Ref<cool2> ool;
  float x = -19.94f;
  float y = 1.976f;

  void frame() override;
};

}  // namespace game
