#include "core/interned.h"

#include <mutex>
#include <unordered_set>

namespace engine {
namespace {
struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct Pool {
  std::mutex lock;
  // Nodes never move, so the strings' addresses hold while the set grows.
  std::unordered_set<std::string, Hash, std::equal_to<>> texts;
};
Pool& pool() {
  static Pool* p = new Pool();  // never freed: objects destroyed at exit may still read it
  return *p;
}
}  // namespace

const std::string& intern(std::string_view text) {
  Pool& p = pool();
  std::lock_guard<std::mutex> hold(p.lock);
  auto it = p.texts.find(text);
  if (it == p.texts.end()) it = p.texts.emplace(text).first;
  return *it;
}

}  // namespace engine
