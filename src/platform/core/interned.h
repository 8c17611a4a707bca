#pragma once
// Interned text: one stored copy of each distinct string, kept for the life of the
// program, so that what many objects share (tags, the ids of scene and template files)
// costs each of them one pointer. Only for text from a small set (what the game's files
// and code name), never for text that grows without bound.
#include <string>
#include <string_view>

namespace engine {

// The stored copy of text; the same address for the same text, from any thread.
const std::string& intern(std::string_view text);

}  // namespace engine
