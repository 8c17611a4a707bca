#include "battle/lobby/ListLayout.h"

#include <algorithm>

#include "ui/rect_transform.h"

namespace game {

using namespace engine;

REFLECT(ListLayout) {
  t.field("spacing", &ListLayout::spacing)
      .field("previousPage", &ListLayout::previousPage)
      .field("nextPage", &ListLayout::nextPage)
      .field("page", &ListLayout::page_);  // read by scripts; one set is kept in range
  t.method("PreviousPage", &ListLayout::PreviousPage).method("NextPage", &ListLayout::NextPage);
}

namespace {

// An entry as wide as the list, its top `y` below the list's top.
void place(RectTransform& r, float y) {
  r.anchorMin = {0, 1};
  r.anchorMax = {1, 1};
  r.pivot = {0.5f, 1};
  r.sizeDelta.x = 0;
  r.anchoredPosition = {0, -y};
}

}  // namespace

void ListLayout::PreviousPage() { page_ = std::max(0, page_ - 1); }
void ListLayout::NextPage() { page_ = std::min(pages_ - 1, page_ + 1); }

void ListLayout::lateFrame() {
  if (paged()) stackPage();
  else stackAll();
}

void ListLayout::stackAll() {
  float y = 0;
  for (auto& child : object().children()) {
    if (!child->activeSelf() || child->destroyPending()) continue;
    auto* r = child->get<RectTransform>();
    if (!r) continue;
    const float height = r->sizeDelta.y;
    place(*r, y);
    y += height + spacing;
  }
}

void ListLayout::stackPage() {
  auto* own = get<RectTransform>();
  const float room = own ? own->sizeDelta.y : 0;
  // Pages filled in order: an entry that would run past the list's bottom starts the
  // next page (an entry taller than the list has a page of its own). Two walks: the
  // page to show is known only once the pages are counted, the list having maybe
  // shrunk under it.
  auto walk = [&](auto&& each) {
    int pageOf = 0, onPage = 0;
    float y = 0;
    for (auto& child : object().children()) {
      if (child->destroyPending()) continue;
      auto* r = child->get<RectTransform>();
      if (!r) continue;
      const float height = r->sizeDelta.y;
      if (onPage > 0 && y + height > room) {
        ++pageOf;
        onPage = 0;
        y = 0;
      }
      each(*child, *r, pageOf, y);
      ++onPage;
      y += height + spacing;
    }
    return pageOf + 1;
  };
  pages_ = walk([](SceneObject&, RectTransform&, int, float) {});
  page_ = std::clamp(page_, 0, pages_ - 1);
  walk([&](SceneObject& child, RectTransform& r, int pageOf, float y) {
    child.setActive(pageOf == page_);
    place(r, y);
  });
  if (previousPage) previousPage->setActive(page_ > 0);
  if (nextPage) nextPage->setActive(page_ < pages_ - 1);
}

}  // namespace game
