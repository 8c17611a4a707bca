#include "scenes/DialogPages.h"

#include <algorithm>

namespace game {
using namespace engine;

REFLECT(DialogPages) {
  t.field("text", &DialogPages::text).field("pages", &DialogPages::pages).field("next", &DialogPages::next);
  t.field("counter", &DialogPages::counter).field("page", &DialogPages::page_);
  t.method("Next", &DialogPages::Next);
}

void DialogPages::show(int page) {
  if (pages.empty()) return;
  page_ = std::clamp(page, 0, int(pages.size()) - 1);
  text->text = pages[page_];
  bool more = page_ + 1 < int(pages.size());
  if (next && next->activeSelf() != more) next->setActive(more);
  if (counter) counter->text = std::to_string(page_ + 1) + "/" + std::to_string(pages.size());
}

void DialogPages::Next() { show(page_ + 1); }

// The box runs this only while it shows: a gap in the frames means it was closed and
// has opened again, so it starts over from the first page.
void DialogPages::frame() {
  const std::int64_t now = time().frameCount();
  if (now != lastFrame_ + 1) show(0);
  lastFrame_ = now;
}

}  // namespace game
