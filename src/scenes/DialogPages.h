#pragma once
// DialogPages: a dialog's text in pages that each fit its box. The box opens on the
// first page; Next turns to the following one and hides itself on the last; the
// optional counter shows "1/3".
#include <string>
#include <vector>

#include "engine.h"
#include "ui/widgets.h"

namespace game {

class DialogPages : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> text;
  std::vector<std::string> pages;
  engine::Ref<engine::SceneObject> next;  // the Next button
  engine::Ref<engine::Text> counter;      // optional

  int page() const { return page_; }
  void Next();

  void frame() override;

 private:
  REFLECT_FRIEND(DialogPages)
  void show(int page);
  int page_ = -1;
  std::int64_t lastFrame_ = -2;
};

}  // namespace game
