#pragma once
// The one check of a relative path that outside input names (a scene file's template, a
// spawn message from another phone): it must stay inside the folder it is joined to.
// Header-only and free of the engine, so the wire protocol and the engine both use it.
#include <cstddef>
#include <string_view>

namespace base {

// No leading or trailing '/', no empty, "." or ".." segment, no control character,
// backslash or drive colon, and at most maxLength bytes.
inline bool isSafeRelativePath(std::string_view p, std::size_t maxLength = 512) {
  if (p.empty() || p.size() > maxLength || p.front() == '/' || p.back() == '/') return false;
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find('/', start);
    if (end == std::string_view::npos) end = p.size();
    std::string_view seg = p.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    start = end + 1;
  }
  for (unsigned char c : p)
    if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
  return true;
}

}  // namespace base
