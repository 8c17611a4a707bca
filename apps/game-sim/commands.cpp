// The runner's own commands: phones, scenes, frames, draws, fields, calls, expectations.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <exception>
#include <thread>
#include <utility>

#include "reflect/path.h"
#include "sim.h"

namespace sim {
namespace {

using engine::PathError;
using nlohmann::json;

void needArgs(const Args& a, std::size_t min, std::size_t max, const char* usage) {
  if (a.size() < min || a.size() > max) throw ScriptError(std::string("usage: ") + usage);
}

engine::SceneData readScene(engine::World& w, const std::string& nameOrNumber) {
  std::string name = nameOrNumber;
  bool number = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (number) {
    // More digits than any scene list has scenes would not fit an int.
    auto n = name.size() > 9 ? std::nullopt : w.assets().sceneName(std::stoi(name));
    if (!n) throw ScriptError("scene " + name + " is not in the scene list");
    name = *n;
  }
  std::string file = "scenes/" + name + ".json";
  return engine::parseScene(engine::readJsonFile(w.assets().scenePath(name), file), file, name);
}

void loadNow(Sim& s, const engine::SceneData& scene) {
  try {
    s.phone().world->replaceScene(scene);
  } catch (const engine::SceneError& e) {
    throw ScriptError(e.what());
  }
}

// Numbers compare at the precision the game keeps them in (32-bit floats).
bool sameValue(const json& a, const json& b, double tol) {
  if (a.is_number() && b.is_number()) {
    double x = a.get<double>(), y = b.get<double>();
    if (tol > 0) return std::fabs(x - y) <= tol;
    return static_cast<float>(x) == static_cast<float>(y);
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!sameValue(a[i], b[i], tol)) return false;
    return true;
  }
  return a == b;
}

bool holds(const json& got, const std::string& op, const json& want, double tol) {
  if (op == "==") return sameValue(got, want, 0);
  if (op == "!=") return !sameValue(got, want, 0);
  if (op == "~=") return sameValue(got, want, tol > 0 ? tol : 1e-4);
  if (!got.is_number() || !want.is_number()) throw ScriptError("'" + op + "' compares numbers only");
  double x = got.get<double>(), y = want.get<double>();
  if (op == "<") return x < y;
  if (op == "<=") return x <= y;
  if (op == ">") return x > y;
  if (op == ">=") return x >= y;
  throw ScriptError("unknown comparison '" + op + "' (== != < <= > >= ~=)");
}

struct Expectation {
  std::string path, op;
  json want;
  double tol = 0;
  std::string word;  // VALUE as written, for a text field compared with "5"
  std::string text() const { return path + " " + op + " " + show(want); }
};

// Reads the current value; a path that does not resolve (yet) counts as not holding.
bool check(Sim& s, const Expectation& e, std::string& got) {
  try {
    json v = engine::resolveProperty(*s.phone().world, e.path).get();
    got = show(v);
    // A label that shows "5" is text: it is compared with the value as written.
    if (v.is_string() && !e.want.is_string() && (e.op == "==" || e.op == "!=")) return (v == e.word) == (e.op == "==");
    return holds(v, e.op, e.want, e.tol);
  } catch (const PathError& err) {
    got = err.what();
    return false;
  }
}

int maxFrames(const Args& a, std::size_t index, int fallback) {
  return a.size() > index ? parseInt(a[index], "frames") : fallback;
}

// One thing a script can wait for or expect: a value (PATH OP VALUE), the current
// scene (scene NAME) or a line in the phone's log (log TEXT). Several joined by "or"
// hold when any of them does: a phone that may skip a screen on a slow link waits for
// that screen or for the one after it.
struct Condition {
  enum Kind { Value, Scene, Log } kind = Value;
  Expectation value;
  std::string word;  // the scene's name or the log's text
  std::string text() const {
    if (kind == Scene) return "scene " + word;
    if (kind == Log) return "log has \"" + word + "\"";
    return value.text();
  }
};

// Reads conditions joined by "or" from a[i]; i ends after the last. A tolerance may
// follow a "~=" value only where the caller allows it (expect: wait's last word is its
// frame limit).
std::vector<Condition> readConditions(const Args& a, std::size_t& i, bool tolerance, const char* usage) {
  std::vector<Condition> out;
  for (;;) {
    Condition c;
    if (i + 1 < a.size() && (a[i] == "scene" || a[i] == "log")) {
      c.kind = a[i] == "scene" ? Condition::Scene : Condition::Log;
      c.word = a[i + 1];
      i += 2;
    } else if (i + 2 < a.size()) {
      c.value = Expectation{a[i], a[i + 1], parseValue(a[i + 2]), 0, a[i + 2]};
      i += 3;
      if (tolerance && c.value.op == "~=" && i < a.size() && a[i] != "or") c.value.tol = parseFloat(a[i++], "tolerance");
    } else {
      throw ScriptError(std::string("usage: ") + usage);
    }
    out.push_back(std::move(c));
    if (i < a.size() && a[i] == "or") {
      ++i;
      continue;
    }
    return out;
  }
}

// The first condition that holds now, or -1; got tells what the last one saw.
int firstHolding(Sim& s, const std::vector<Condition>& conds, std::string& got) {
  auto& w = *s.phone().world;
  got.clear();
  for (std::size_t k = 0; k < conds.size(); ++k) {
    const Condition& c = conds[k];
    bool ok = false;
    std::string seen;
    if (c.kind == Condition::Scene) {
      ok = w.sceneName() == c.word;
      seen = "at " + w.sceneName();
    } else if (c.kind == Condition::Log) {
      ok = w.log().contains(c.word);
      seen = "not in the log";
    } else {
      ok = check(s, c.value, seen);
    }
    if (ok) return static_cast<int>(k);
    got += (got.empty() ? "" : "; ") + seen;
  }
  return -1;
}

std::string joinedText(const std::vector<Condition>& conds) {
  std::string t;
  for (auto& c : conds) t += (t.empty() ? "" : " or ") + c.text();
  return t;
}

const bool registered = [] {
  addCommand("phone", "phone NAME", [](Sim& s, const Args& a) {
    needArgs(a, 1, 1, "phone NAME");
    s.phone(a[0]);
  });
  addCommand("scene", "scene NAME|NUMBER", [](Sim& s, const Args& a) {
    needArgs(a, 1, 1, "scene NAME|NUMBER");
    try {
      loadNow(s, readScene(*s.phone().world, a[0]));
    } catch (const engine::SceneError& e) {
      throw ScriptError(e.what());
    }
  });
  addCommand("scene-file", "scene-file PATH", [](Sim& s, const Args& a) {
    needArgs(a, 1, 1, "scene-file PATH");
    try {
      loadNow(s, engine::parseScene(engine::readJsonFile(a[0], a[0]), a[0], a[0]));
    } catch (const engine::SceneError& e) {
      throw ScriptError(e.what());
    }
  });
  addCommand("frames", "frames N [DT]", [](Sim& s, const Args& a) {
    needArgs(a, 1, 2, "frames N [DT]");
    int n = parseInt(a[0], "frames");
    float dt = a.size() > 1 ? parseFloat(a[1], "dt") : s.defaultDt;
    if (n < 0 || dt < 0) throw ScriptError("frames: N and DT must not be negative");
    s.frames(n, dt);
  });
  addCommand("dt", "dt SECONDS   (the frame length of frames and waits)", [](Sim& s, const Args& a) {
    needArgs(a, 1, 1, "dt SECONDS");
    float dt = parseFloat(a[0], "dt");
    if (dt < 0) throw ScriptError("dt: must not be negative");
    s.defaultDt = dt;
  });
  addCommand("draws", "draws V [V ...]", [](Sim& s, const Args& a) {
    needArgs(a, 1, 1000, "draws V [V ...]");
    for (auto& v : a) s.phone().world->random().queue(parseFloat(v, "draw"));
  });
  addCommand("set", "set PATH VALUE", [](Sim& s, const Args& a) {
    needArgs(a, 2, 2, "set PATH VALUE");
    try {
      auto prop = engine::resolveProperty(*s.phone().world, a[0]);
      json v = parseValue(a[1]);
      try {
        prop.set(v);
      } catch (const std::exception&) {
        // A text field given "5" or "true" takes the word as written; when that fails
        // too, the first reason is the one that tells what was wrong.
        if (v.is_string()) throw;
        auto first = std::current_exception();
        try {
          prop.set(json(a[1]));
        } catch (const std::exception&) {
          std::rethrow_exception(first);
        }
      }
    } catch (const PathError& e) {
      throw ScriptError(e.what());
    } catch (const json::exception& e) {
      throw ScriptError(a[0] + ": " + e.what());
    }
  });
  addCommand("get", "get PATH", [](Sim& s, const Args& a) {
    needArgs(a, 1, 1, "get PATH");
    try {
      std::printf("%s = %s\n", a[0].c_str(), show(engine::resolveProperty(*s.phone().world, a[0]).get()).c_str());
    } catch (const PathError& e) {
      throw ScriptError(e.what());
    }
  });
  addCommand("call", "call OBJECT/TYPE.METHOD [ARG ...]", [](Sim& s, const Args& a) {
    needArgs(a, 1, 64, "call OBJECT/TYPE.METHOD [ARG ...]");
    auto& w = *s.phone().world;
    try {
      engine::ParsedPath p = engine::splitPath(a[0]);
      engine::Component& c = engine::findComponent(w, p);
      json args = json::array();
      for (std::size_t i = 1; i < a.size(); ++i) args.push_back(parseValue(a[i]));
      json r;
      {
        // Calls run as part of the phone's world, like a button press would.
        r = engine::reflect::invoke(c, p.rest, args);
      }
      if (!r.is_null()) std::printf("%s -> %s\n", a[0].c_str(), show(r).c_str());
    } catch (const PathError& e) {
      throw ScriptError(e.what());
    } catch (const engine::reflect::ArgumentError& e) {
      throw ScriptError(e.what());
    } catch (const engine::MissingReference&) {
      s.fail(a[0] + " used a missing reference");
    }
  });
  addCommand("move", "move OBJECT X Y [Z]", [](Sim& s, const Args& a) {
    needArgs(a, 3, 4, "move OBJECT X Y [Z]");
    try {
      auto& o = engine::findObject(*s.phone().world, a[0]);
      o.transform.setPosition({parseFloat(a[1], "x"), parseFloat(a[2], "y"), a.size() > 3 ? parseFloat(a[3], "z") : 0});
    } catch (const PathError& e) {
      throw ScriptError(e.what());
    }
  });
  addCommand("expect", "expect PATH OP VALUE [TOLERANCE] [or CONDITION ...]", [](Sim& s, const Args& a) {
    const char* usage = "expect PATH OP VALUE [TOLERANCE] [or PATH OP VALUE|scene NAME|log TEXT ...]";
    std::size_t i = 0;
    auto conds = readConditions(a, i, true, usage);
    if (i != a.size()) throw ScriptError(std::string("usage: ") + usage);
    std::string got;
    int k = firstHolding(s, conds, got);
    // Which one held is left out: it may differ from run to run, and tests compare
    // a phone's output across runs.
    if (k < 0) s.fail(joinedText(conds) + " (got " + got + ")");
    else s.pass(joinedText(conds));
  });
  addCommand("wait", "wait PATH OP VALUE [or CONDITION ...] [MAX-FRAMES]   (runs frames until one holds)",
             [](Sim& s, const Args& a) {
               const char* usage = "wait PATH OP VALUE [or PATH OP VALUE|scene NAME|log TEXT ...] [MAX-FRAMES]";
               std::size_t i = 0;
               auto conds = readConditions(a, i, false, usage);
               if (a.size() - i > 1) throw ScriptError(std::string("usage: ") + usage);
               int max = maxFrames(a, i, 600);
               Sim::Meanwhile during = std::exchange(s.meanwhile, {});
               std::string got;
               for (int n = 0; n <= max; ++n) {
                 if (firstHolding(s, conds, got) >= 0) {
                   s.pass(joinedText(conds) + " after " + std::to_string(n) + " frames");
                   return;
                 }
                 if (during.every > 0 && n > 0 && n % during.every == 0 && (!during.when || during.when()))
                   for (auto& c : during.commands) s.runWords(c);
                 if (n < max) s.frames(1, s.defaultDt);
               }
               s.fail(joinedText(conds) + " not within " + std::to_string(max) + " frames (got " + got + ")");
             });
  // What a player does again and again until it takes: a hit lost with a dying link counts
  // for nothing, and the player walks onto the spikes once more. The commands run during
  // the next wait, every FRAMES frames while it has not ended (and only while the "when"
  // conditions hold, where given); ";" parts them.
  addCommand("every", "every FRAMES [when CONDITION [or CONDITION ...] do] COMMAND ... [; COMMAND ...]",
             [](Sim& s, const Args& a) {
               const char* usage = "every FRAMES [when CONDITION [or CONDITION ...] do] COMMAND ... [; COMMAND ...]";
               if (a.size() < 2) throw ScriptError(std::string("usage: ") + usage);
               Sim::Meanwhile m;
               m.every = parseInt(a[0], "frames");
               if (m.every < 1) throw ScriptError("every: the frames must be 1 or more");
               std::size_t i = 1;
               if (a[i] == "when") {
                 ++i;
                 auto conds = readConditions(a, i, false, usage);
                 if (i >= a.size() || a[i] != "do") throw ScriptError(std::string("usage: ") + usage);
                 ++i;
                 m.when = [&s, conds] {
                   std::string got;
                   return firstHolding(s, conds, got) >= 0;
                 };
               }
               Args cur;
               auto end = [&] {
                 if (cur.empty()) throw ScriptError(std::string("usage: ") + usage);
                 const std::string& name = cur[0];
                 if (name == "every" || name.rfind("wait", 0) == 0)
                   throw ScriptError("every: '" + name + "' cannot run while a wait waits");
                 if (!commands().count(name)) throw ScriptError("unknown command '" + name + "'");
                 m.commands.push_back(std::move(cur));
                 cur.clear();
               };
               for (; i < a.size(); ++i) {
                 if (a[i] == ";") end();
                 else cur.push_back(a[i]);
               }
               end();
               s.meanwhile = std::move(m);
             });
  addCommand("wait-scene", "wait-scene NAME [MAX-FRAMES]", [](Sim& s, const Args& a) {
    needArgs(a, 1, 2, "wait-scene NAME [MAX-FRAMES]");
    int max = maxFrames(a, 1, 600);
    for (int i = 0; i <= max; ++i) {
      if (s.phone().world->sceneName() == a[0]) {
        s.pass("scene " + a[0] + " after " + std::to_string(i) + " frames");
        return;
      }
      if (i < max) s.frames(1, s.defaultDt);
    }
    s.fail("scene " + a[0] + " not within " + std::to_string(max) + " frames (at " + s.phone().world->sceneName() + ")");
  });
  // A barrier with the process that runs this phone: it makes the file when what this
  // phone waits for has happened elsewhere (the other phone has shown its end screen).
  // PATH may be $NAME, read from the environment; when NAME is not set, nobody makes the
  // file, and the phone stays a fixed while instead: 600 frames, or MAX if fewer.
  addCommand("wait-file", "wait-file PATH|$NAME [MAX-FRAMES]", [](Sim& s, const Args& a) {
    needArgs(a, 1, 2, "wait-file PATH|$NAME [MAX-FRAMES]");
    int max = maxFrames(a, 1, 600);
    std::string path = a[0];
    if (!path.empty() && path[0] == '$') {
      const char* value = std::getenv(path.c_str() + 1);
      if (!value || !*value) {
        const int stay = std::min(max, 600);
        s.frames(stay, s.defaultDt);
        s.pass("no " + path + ": " + std::to_string(stay) + " frames");
        return;
      }
      path = value;
    }
    for (int i = 0; i <= max; ++i) {
      std::error_code ec;
      if (std::filesystem::exists(path, ec)) {
        s.pass("file " + a[0] + " after " + std::to_string(i) + " frames");
        return;
      }
      if (i < max) s.frames(1, s.defaultDt);
    }
    s.fail("file " + a[0] + " not within " + std::to_string(max) + " frames");
  });
  addCommand("expect-log", "expect-log TEXT", [](Sim& s, const Args& a) {
    needArgs(a, 1, 1, "expect-log TEXT");
    if (s.phone().world->log().contains(a[0])) s.pass("log has \"" + a[0] + "\"");
    else s.fail("log has no \"" + a[0] + "\"");
  });
  addCommand("wait-log", "wait-log TEXT [MAX-FRAMES]", [](Sim& s, const Args& a) {
    needArgs(a, 1, 2, "wait-log TEXT [MAX-FRAMES]");
    int max = maxFrames(a, 1, 600);
    for (int i = 0; i <= max; ++i) {
      if (s.phone().world->log().contains(a[0])) {
        s.pass("log has \"" + a[0] + "\" after " + std::to_string(i) + " frames");
        return;
      }
      if (i < max) s.frames(1, s.defaultDt);
    }
    s.fail("log has no \"" + a[0] + "\" within " + std::to_string(max) + " frames");
  });
  addCommand("expect-no-errors", "expect-no-errors   (no engine error in any phone's log)", [](Sim& s, const Args& a) {
    needArgs(a, 0, 0, "expect-no-errors");
    std::size_t errors = 0;
    for (auto& p : s.phones()) errors += p->world->log().errorCount();
    if (errors == 0) s.pass("no errors in the log");
    else s.fail(std::to_string(errors) + " error(s) in the log");
  });
  addCommand("echo", "echo TEXT", [](Sim&, const Args& a) {
    std::string line;
    for (auto& w : a) line += (line.empty() ? "" : " ") + w;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);  // a script may be telling a process that watches its output
  });
  addCommand("realtime", "realtime on|off   (frames keep to the clock, for a service in another process)",
             [](Sim& s, const Args& a) {
               needArgs(a, 1, 1, "realtime on|off");
               if (a[0] != "on" && a[0] != "off") throw ScriptError("usage: realtime on|off");
               s.realtime = a[0] == "on";
             });
  addCommand("sleep", "sleep MILLISECONDS   (wall-clock time, for real sockets)", [](Sim&, const Args& a) {
    needArgs(a, 1, 1, "sleep MILLISECONDS");
    std::this_thread::sleep_for(std::chrono::milliseconds(parseInt(a[0], "milliseconds")));
  });
  return true;
}();

}  // namespace
}  // namespace sim
