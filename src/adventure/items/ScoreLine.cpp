/*
 * Compares the counters' texts with those last shown and rebuilds the whole line when one differs.
 * The shorter of the two lists sets how many appear.
 */
#include "adventure/items/ScoreLine.h"

#include <algorithm>

namespace game {
using namespace engine;

REFLECT(ScoreLine) {
  t.field("counters", &ScoreLine::counters).field("names", &ScoreLine::names).field("label", &ScoreLine::label);
}

void ScoreLine::frame() {
  const std::size_t n = std::min(counters.size(), names.size());
  // A changed number of entries also forces a rebuild.
  bool same = shown_.size() == n;
  for (std::size_t i = 0; same && i < n; ++i) same = counters[i]->text == shown_[i];
  if (same) return;
  shown_.resize(n);
  std::string line;
  for (std::size_t i = 0; i < n; ++i) {
    shown_[i] = counters[i]->text;
    if (i) line += "  \u00b7  ";
    line += names[i] + " " + shown_[i];
  }
  label->text = line;
}

}  // namespace game
