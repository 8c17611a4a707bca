#pragma once
// Stacks the children of a list container from its top down, each as wide as the
// container and as tall as its own rectangle, so that the lobby's room and player
// entries (made as children in any number) do not sit on top of each other.
//
// With page buttons set, the list shows only what fits in its own rectangle, a page at
// a time: the entries of other pages are switched off (so a finger cannot reach them
// either), and each button shows only while there is a page its way. The entries are
// made again at every change of the list; the page stays, moved back if the list
// shrank under it.
#include "engine.h"

namespace game {

class ListLayout : public engine::Behaviour {
 public:
  float spacing = 0;  // canvas units between two entries
  engine::Ref<engine::SceneObject> previousPage;
  engine::Ref<engine::SceneObject> nextPage;

  void PreviousPage();
  void NextPage();
  int page() const { return page_; }
  int pageCount() const { return pages_; }

  void lateFrame() override;

 private:
  bool paged() const { return previousPage || nextPage; }
  void stackAll();
  void stackPage();

  int page_ = 0;
  int pages_ = 1;
  REFLECT_FRIEND(ListLayout)
};

}  // namespace game
