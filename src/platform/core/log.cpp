/*
 * Counts errors before passing them to write(), which echoes a line first because storing it moves
 * the text away.
 */
#include "core/log.h"

namespace engine {

void Log::write(std::string line) {
  if (echo_) echo_(line);
  lines_.push_back(std::move(line));
}

void Log::error(std::string line) {
  ++errors_;
  write(std::move(line));
}

bool Log::contains(std::string_view text) const {
  for (const auto& l : lines_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace engine
