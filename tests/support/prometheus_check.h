/*
 * Parses a metrics text in one pass, line by line, and stops at the first fault. HELP and TYPE
 * lines fill the tables that later lines are checked against, so order matters: a TYPE has to be
 * recorded before a sample of that name is accepted. A fault yields an empty map, as does empty
 * text, so callers tell them apart by error, which success leaves untouched.
 */
#pragma once
// Reads Prometheus text exposition (format 0.0.4) strictly enough to catch what a scraper
// would refuse: every line a comment (HELP, TYPE) or a sample, names and labels well
// formed, one TYPE per family before its samples, counters named _total, no series twice,
// values that are numbers. Returns the samples by series ("name{labels}"), or the first
// fault in error.
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace testsupport {

inline bool isMetricName(const std::string& n) {
  if (n.empty() || !(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_' || n[0] == ':')) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':')) return false;
  return true;
}

inline std::map<std::string, double> parsePrometheus(const std::string& text, std::string& error) {
  std::map<std::string, double> samples;
  std::map<std::string, std::string> types;
  std::set<std::string> helped, sampled;
  auto fail = [&](int line, const std::string& why) {
    error = "line " + std::to_string(line) + ": " + why;
    return std::map<std::string, double>{};
  };
  if (!text.empty() && text.back() != '\n') return fail(0, "the text does not end with a newline");
  std::istringstream in(text);
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    ++no;
    if (line.empty()) continue;
    if (line[0] == '#') {
      std::istringstream w(line.substr(1));
      std::string kind, name, rest;
      w >> kind >> name;
      std::getline(w, rest);
      if (kind != "HELP" && kind != "TYPE") continue;  // other comments are allowed
      if (!isMetricName(name)) return fail(no, "bad metric name '" + name + "'");
      if (kind == "HELP") {
        if (!helped.insert(name).second) return fail(no, "a second HELP for " + name);
        continue;
      }
      // rest still holds the space after the name, so " gauge" becomes "gauge"; a blank rest
      // becomes an empty type and is refused below.
      std::string type = rest.substr(rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
      if (type != "counter" && type != "gauge" && type != "histogram" && type != "summary" && type != "untyped")
        return fail(no, "unknown type '" + type + "'");
      if (types.count(name)) return fail(no, "a second TYPE for " + name);
      if (sampled.count(name)) return fail(no, "TYPE after the samples of " + name);
      // The size test comes first: for a name such as "up", size() - 6 would wrap around and
      // compare would throw.
      if (type == "counter" && (name.size() < 6 || name.compare(name.size() - 6, 6, "_total") != 0))
        return fail(no, "counter " + name + " does not end in _total");
      types[name] = type;
      continue;
    }
    std::size_t i = 0;
    while (i < line.size() && line[i] != '{' && line[i] != ' ') ++i;
    std::string name = line.substr(0, i);
    if (!isMetricName(name)) return fail(no, "bad metric name '" + name + "'");
    std::string labels;
    if (i < line.size() && line[i] == '{') {
      std::size_t close = line.find('}', i);
      if (close == std::string::npos) return fail(no, "unclosed labels");
      labels = line.substr(i, close - i + 1);
      // name="value" pairs, comma separated, values quoted with \\ \" \n escapes.
      std::size_t k = i + 1;
      // In {a="1",b="2"}, k starts at a, q stops at the quote after 1, and k then steps over the
      // comma to b. A comma right before the brace also ends the loop, so it is accepted.
      while (k < close) {
        std::size_t eq = line.find('=', k);
        if (eq == std::string::npos || eq > close) return fail(no, "a label without a value");
        std::string lname = line.substr(k, eq - k);
        if (!isMetricName(lname) || lname.find(':') != std::string::npos) return fail(no, "bad label name '" + lname + "'");
        if (eq + 1 >= close || line[eq + 1] != '"') return fail(no, "a label value is not quoted");
        // A backslash skips two characters, so an escaped quote does not end the value; q may then
        // pass close, hence >= below.
        std::size_t q = eq + 2;
        while (q < close && line[q] != '"') q += line[q] == '\\' ? 2 : 1;
        if (q >= close) return fail(no, "an unterminated label value");
        k = q + 1;
        if (k < close && line[k] == ',') ++k;
        else if (k != close) return fail(no, "labels not separated by commas");
      }
      i = close + 1;
    }
    if (i >= line.size() || line[i] != ' ') return fail(no, "no value");
    std::string value = line.substr(i + 1);
    // An optional timestamp follows the value.
    if (auto sp = value.find(' '); sp != std::string::npos) value = value.substr(0, sp);
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12x" leaves end at x and is refused.
    // An empty value leaves end at the terminator, hence its own test.
    if (value.empty() || *end != 0) {
      if (value != "NaN" && value != "+Inf" && value != "-Inf") return fail(no, "value '" + value + "' is not a number");
    }
    if (!types.count(name)) return fail(no, name + " has no TYPE before its samples");
    sampled.insert(name);
    // emplace reports false for a repeated key; up{a="1"} and up{a="2"} are different keys.
    if (!samples.emplace(name + labels, v).second) return fail(no, "series " + name + labels + " twice");
  }
  return samples;
}

}  // namespace testsupport
