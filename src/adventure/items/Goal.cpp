/*
 * Reads the named field through reflection each frame and rewrites the label when its whole number
 * changes; an unknown or non-numeric field counts as 0.
 */
#include "adventure/items/Goal.h"

#include <cmath>
#include <typeindex>

namespace game {
using namespace engine;

REFLECT(Goal) {
  t.field("source", &Goal::source).field("field", &Goal::field).field("target", &Goal::target);
  t.field("what", &Goal::what).field("done", &Goal::done).field("label", &Goal::label);
}

int Goal::progress() const {
  Behaviour& b = *source;
  const reflect::TypeInfo* type = reflect::findType(std::type_index(typeid(b)));
  const reflect::FieldInfo* f = type ? type->field(field) : nullptr;
  if (!f) return 0;
  // dynamic_cast to void* gives the start of the complete object, from which the field is reached.
  json v = f->codec->write(f->at(dynamic_cast<void*>(&b)));
  return v.is_number() ? static_cast<int>(std::floor(v.get<double>())) : 0;
}

void Goal::frame() {
  int n = progress();
  // shown_ starts at -1, so a first count of 0 is still written.
  if (n == shown_) return;
  shown_ = n;
  if (n >= target && !done.empty()) label->text = done;
  else label->text = what + " " + std::to_string(std::min(n, target)) + "/" + std::to_string(target);
}

}  // namespace game
