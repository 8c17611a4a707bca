#pragma once
// Notice: a short message on the screen for a few seconds ("Not enough gold"), for a
// control that cannot act now. A new message replaces the one showing.
#include <string>

#include "engine.h"
#include "ui/widgets.h"

namespace game {

class Notice : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> box;  // hidden when no message shows
  engine::Ref<engine::Text> text;
  float seconds = 2.5f;

  void Show(std::string message);
  void Hide();
  bool showing() const { return left_ > 0; }

  void firstFrame() override;
  void frame() override;

 private:
  REFLECT_FRIEND(Notice)
  float left_ = 0;
};

}  // namespace game
