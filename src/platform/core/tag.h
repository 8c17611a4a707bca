#pragma once
// Tag: a scene object's tag ("Player", "MainCamera"). Tags come from a small set that
// the game's files and code name, so each distinct one is stored once (core/interned.h)
// and an object holds a pointer to it. Reads like a string: compared with text, passed
// where a std::string or std::string_view is asked for, assigned from text.
#include <ostream>
#include <string>
#include <string_view>

#include "core/interned.h"

namespace engine {

class Tag {
 public:
  Tag() : text_(&untagged()) {}
  explicit Tag(std::string_view text) : text_(&intern(text)) {}
  Tag& operator=(std::string_view text) {
    if (*text_ != text) text_ = &intern(text);
    return *this;
  }

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }
  operator std::string_view() const { return *text_; }
  bool empty() const { return text_->empty(); }

  bool operator==(const Tag& o) const { return text_ == o.text_; }
  bool operator==(std::string_view text) const { return *text_ == text; }
  friend std::ostream& operator<<(std::ostream& os, const Tag& t) { return os << *t.text_; }

 private:
  static const std::string& untagged() {
    static const std::string& u = intern("Untagged");
    return u;
  }
  const std::string* text_;
};

}  // namespace engine
