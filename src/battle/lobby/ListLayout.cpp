#include "battle/lobby/ListLayout.h"

#include "ui/rect_transform.h"

namespace game {

using namespace engine;

REFLECT(ListLayout) { t.field("spacing", &ListLayout::spacing); }

void ListLayout::lateFrame() {
  float y = 0;
  for (auto& child : object().children()) {
    if (!child->activeSelf() || child->destroyPending()) continue;
    auto* r = child->get<RectTransform>();
    if (!r) continue;
    const float height = r->sizeDelta.y;
    r->anchorMin = {0, 1};
    r->anchorMax = {1, 1};
    r->pivot = {0.5f, 1};
    r->sizeDelta.x = 0;
    r->anchoredPosition = {0, -y};
    y += height + spacing;
  }
}

}  // namespace game
