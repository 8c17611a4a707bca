#include "sim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace sim {

namespace {
std::map<std::string, CommandInfo>& table() {
  static std::map<std::string, CommandInfo> t;
  return t;
}
std::vector<std::function<void(Sim&, engine::World&)>>& setups() {
  static std::vector<std::function<void(Sim&, engine::World&)>> s;
  return s;
}
}  // namespace

bool addCommand(const std::string& name, const std::string& usage, Command run) {
  table()[name] = CommandInfo{std::move(run), usage};
  return true;
}

bool addPhoneSetup(std::function<void(Sim&, engine::World&)> setup) {
  setups().push_back(std::move(setup));
  return true;
}

const std::map<std::string, CommandInfo>& commands() { return table(); }

Sim::Sim(std::string assetsDir, std::uint32_t seed, bool quiet)
    : assetsDir_(std::move(assetsDir)), seed_(seed), quiet_(quiet) {}

Phone& Sim::phone() { return current_ ? *current_ : phone("A"); }

Phone& Sim::phone(const std::string& name) {
  for (auto& p : phones_)
    if (p->name == name) return *(current_ = p.get());
  auto p = std::make_unique<Phone>();
  p->name = name;
  engine::WorldOptions opts;
  opts.assetsDir = assetsDir_;
  // Each phone draws its own numbers; the same script and seed replay exactly.
  opts.seed = seed_ + static_cast<std::uint32_t>(phones_.size());
  opts.lockstepLoads = true;
  opts.name = name;
  p->world = std::make_unique<engine::World>(opts);
  if (!quiet_) {
    std::string tag = name;
    p->world->log().setEcho([this, tag](const std::string& l) {
      std::printf("[%s] %s\n", phones_.size() > 1 ? tag.c_str() : "log", l.c_str());
      std::fflush(stdout);
    });
  }
  phones_.push_back(std::move(p));
  current_ = phones_.back().get();
  for (auto& s : setups()) s(*this, *current_->world);
  return *current_;
}

void Sim::frames(int n, float dt) {
  if (phones_.empty()) phone();
  for (int i = 0; i < n; ++i) {
    for (auto& p : phones_) p->world->runFrame(dt);
    if (realtime) {
      // Against a service in another process, game time must not outrun the clock: the
      // service limits messages per second of real time.
      auto now = std::chrono::steady_clock::now();
      auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<float>(dt));
      nextFrameAt_ = std::max(nextFrameAt_ + step, now);
      std::this_thread::sleep_until(nextFrameAt_);
    }
  }
}

// Each line goes out as it is made: a test that runs this phone beside another waits on
// these lines, and a pipe would otherwise hold them until the buffer fills.
void Sim::pass(const std::string& what) {
  ++passed_;
  if (quiet_) return;
  std::printf("ok   line %d: %s\n", line_, what.c_str());
  std::fflush(stdout);
}

void Sim::fail(const std::string& what) {
  ++failed_;
  std::printf("FAIL line %d: %s\n", line_, what.c_str());
  std::fflush(stdout);
}

namespace {
// Well-formed UTF-8: what JSON strings, object names and log lines are made of.
bool isUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (more < 0 || s.size() - i <= static_cast<std::size_t>(more)) return false;
    std::uint32_t cp = more == 0 ? c : c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      auto n = static_cast<unsigned char>(s[i + k]);
      if ((n >> 6) != 0x2) return false;
      cp = (cp << 6) | (n & 0x3F);
    }
    static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}
}  // namespace

void Sim::runLine(const std::string& text, int number) {
  line_ = number;
  if (!isUtf8(text)) throw ScriptError("the line is not UTF-8 text");
  runWords(tokenize(text));
}

void Sim::runWords(const Args& words) {
  if (words.empty()) return;
  auto it = commands().find(words[0]);
  if (it == commands().end()) throw ScriptError("unknown command '" + words[0] + "'");
  Args args(words.begin() + 1, words.end());
  it->second.run(*this, args);
}

Args tokenize(const std::string& line) {
  Args out;
  std::string cur;
  bool inQuote = false, have = false;
  int depth = 0;  // inside [ ] or { }, blanks do not split: [1, 2, 0] is one word
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (depth > 0 && !inQuote) {
      cur += c;
      if (c == '[' || c == '{') ++depth;
      if (c == ']' || c == '}') --depth;
      if (c == '"') {
        // a quoted string inside a JSON value keeps its quotes
        for (++i; i < line.size(); ++i) {
          cur += line[i];
          if (line[i] == '\\' && i + 1 < line.size()) cur += line[++i];
          else if (line[i] == '"') break;
        }
      }
      continue;
    }
    if (inQuote) {
      if (c == '\\' && i + 1 < line.size()) {
        cur += line[++i];
      } else if (c == '"') {
        inQuote = false;
      } else {
        cur += c;
      }
      continue;
    }
    // "# ..." starts a comment; "#id" at the start of a path does not.
    if (c == '#' && !have && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t')) break;
    if ((c == '[' || c == '{') && !have) {
      depth = 1;
      cur += c;
      have = true;
    } else if (c == '"') {
      inQuote = true;
      have = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (inQuote) throw ScriptError("unclosed quote");
  if (depth > 0) throw ScriptError("unclosed bracket");
  if (have) out.push_back(cur);
  return out;
}

nlohmann::json parseValue(const std::string& word) {
  if (!word.empty() && (word[0] == '[' || word[0] == '{' || word[0] == '-' || (word[0] >= '0' && word[0] <= '9') ||
                        word == "true" || word == "false" || word == "null")) {
    try {
      return nlohmann::json::parse(word);
    } catch (...) {
    }
  }
  return word;
}

float parseFloat(const std::string& word, const char* what) {
  try {
    std::size_t used = 0;
    float f = std::stof(word, &used);
    // "inf" and "nan" read as numbers, but no place, time or draw can be one.
    if (used == word.size() && std::isfinite(f)) return f;
  } catch (...) {
  }
  throw ScriptError(std::string(what) + ": expected a number, got '" + word + "'");
}

std::string show(const nlohmann::json& v) {
  // A text field may hold bytes that are not UTF-8 (set from a script): shown, not thrown.
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int parseInt(const std::string& word, const char* what) {
  try {
    std::size_t used = 0;
    int n = std::stoi(word, &used);
    if (used == word.size()) return n;
  } catch (...) {
  }
  throw ScriptError(std::string(what) + ": expected an integer, got '" + word + "'");
}

}  // namespace sim
