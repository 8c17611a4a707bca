#pragma once
// Rich text: a label's text cut into runs of one style. Tags that we know style the
// runs (<b>, <i>, <color=#rrggbb[aa]> or a colour name, <size=N>); a tag we do not
// know, or one that is never closed properly, stays in the text as typed.
#include <string>
#include <string_view>
#include <vector>

#include "core/math.h"

namespace engine {

struct TextRun {
  std::string text;
  Color color;
  int size = 0;
  bool bold = false;
  bool italic = false;
  bool operator==(const TextRun&) const = default;
};

std::vector<TextRun> parseRichText(std::string_view text, Color color, int size, bool rich);

}  // namespace engine
