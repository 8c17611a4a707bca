/*
 * Cuts marked-up text into styled runs in one pass from left to right. A stack holds the open
 * styles, with the caller's colour and size at the bottom; an accepted opening tag pushes a
 * changed copy of the top and a matching closing tag pops it. Text between tags goes through emit,
 * which uses the top style, and so does any tag that is refused.
 */
#include "render/rich_text.h"

#include <charconv>
#include <cstdlib>

namespace engine {

namespace {

struct Style {
  Color color;
  int size;
  bool bold, italic;
  std::string tag;  // the tag that opened this style ("b", "color"), for closing
};

// Takes a lower-case name or # with 6 or 8 hex digits, optionally in matching quotes. On failure
// out is left untouched.
bool parseColor(std::string_view v, Color& out) {
  static const struct {
    const char* name;
    Color c;
  } names[] = {{"white", {1, 1, 1, 1}},      {"black", {0, 0, 0, 1}},   {"red", {1, 0, 0, 1}},
               {"green", {0, 0.5f, 0, 1}},   {"blue", {0, 0, 1, 1}},    {"yellow", {1, 0.92f, 0.016f, 1}},
               {"orange", {1, 0.65f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}}};
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  for (auto& n : names)
    if (v == n.name) return out = n.c, true;
  if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) return false;
  unsigned vals[4] = {0, 0, 0, 255};
  // For "#ff8000" i runs over 0, 1 and 2, giving 255, 128 and 0, and alpha keeps its preset 255.
  // With 9 characters a fourth turn reads alpha.
  for (std::size_t i = 0; i * 2 + 1 < v.size(); ++i) {
    auto s = v.substr(1 + i * 2, 2);
    auto [p, ec] = std::from_chars(s.data(), s.data() + 2, vals[i], 16);
    if (ec != std::errc() || p != s.data() + 2) return false;
  }
  out = {vals[0] / 255.0f, vals[1] / 255.0f, vals[2] / 255.0f, vals[3] / 255.0f};
  return true;
}

}  // namespace

std::vector<TextRun> parseRichText(std::string_view text, Color color, int size, bool rich) {
  std::vector<TextRun> runs;
  std::vector<Style> stack{{color, size, false, false, ""}};
  // Text in the same style as the last run is joined to it, so a refused tag does not split its
  // surroundings into extra runs.
  auto emit = [&](std::string_view s) {
    if (s.empty()) return;
    const Style& st = stack.back();
    if (!runs.empty() && runs.back().color == st.color && runs.back().size == st.size && runs.back().bold == st.bold &&
        runs.back().italic == st.italic) {
      runs.back().text += s;
      return;
    }
    runs.push_back({std::string(s), st.color, st.size, st.bold, st.italic});
  };
  if (!rich) {
    emit(text);
    return runs;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) {
      emit(text.substr(i));
      break;
    }
    emit(text.substr(i, lt - i));
    std::size_t gt = text.find('>', lt);
    if (gt == std::string_view::npos) {
      emit(text.substr(lt));
      break;
    }
    std::string_view tag = text.substr(lt + 1, gt - lt - 1);
    bool taken = false;
    if (!tag.empty() && tag[0] == '/') {
      std::string_view name = tag.substr(1);
      // Only the innermost open tag can be closed: in "<b><i>x</b>" the "</b>" stays as text. The
      // size check keeps the base style on the stack.
      if (stack.size() > 1 && stack.back().tag == name) {
        stack.pop_back();
        taken = true;
      }
    } else {
      std::string_view name = tag, value;
      if (auto eq = tag.find('='); eq != std::string_view::npos) name = tag.substr(0, eq), value = tag.substr(eq + 1);
      Style st = stack.back();
      st.tag = std::string(name);
      if (name == "b" && value.empty()) st.bold = taken = true;
      else if (name == "i" && value.empty()) st.italic = taken = true;
      else if (name == "color") taken = parseColor(value, st.color);
      else if (name == "size") {
        int n = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be a number from 1 to 1000, so "12px" is refused. st.size is set
        // regardless, but st is dropped unless the tag is taken.
        taken = ec == std::errc() && p == value.data() + value.size() && n > 0 && n <= 1000;
        st.size = n;
      }
      if (taken) stack.push_back(st);
    }
    if (!taken) emit(text.substr(lt, gt - lt + 1));
    i = gt + 1;
  }
  return runs;
}

}  // namespace engine
