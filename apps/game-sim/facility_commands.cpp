// Commands that drive a facility: the scripted pointer and keys, and off-screen pictures.
#include "input/input.h"
#include "draw/drawer.h"
#include "render/screen.h"
#include "sim.h"

namespace sim {
namespace {

std::string joined(const char* head, const Args& a) {
  std::string line = head;
  for (auto& w : a) line += " " + w;
  return line;
}

const bool registered = [] {
  // Every phone reads a scripted source, ready before its first frame.
  addPhoneSetup([](Sim&, engine::World& w) { engine::input(w); });
  addCommand("pointer", "pointer down|move|up X Y   (screen pixels, taken in the next frame)",
             [](Sim& s, const Args& a) {
               std::string err = engine::scriptInput(*s.phone().world, joined("pointer", a));
               if (!err.empty()) throw ScriptError(err);
             });
  addCommand("key", "key NAME   (goes down in the next frame: Escape, F, ...)", [](Sim& s, const Args& a) {
    std::string err = engine::scriptInput(*s.phone().world, joined("key", a));
    if (!err.empty()) throw ScriptError(err);
  });
  addCommand("type", "type TEXT   (typed into the focused input field in the next frame)", [](Sim& s, const Args& a) {
    std::string err = engine::scriptInput(*s.phone().world, joined("type", a));
    if (!err.empty()) throw ScriptError(err);
  });
  addCommand("screenshot", "screenshot FILE.png   (the current phone, drawn off-screen)", [](Sim& s, const Args& a) {
    if (a.size() != 1) throw ScriptError("usage: screenshot FILE.png");
    std::string err;
    if (!engine::screenshot(*s.phone().world, a[0], &err)) throw ScriptError("screenshot: " + err);
  });
  // A phone of another size, to look at a level as a small phone shows it.
  addCommand("screen-size", "screen-size W H   (the current phone's screen in pixels)", [](Sim& s, const Args& a) {
    if (a.size() != 2) throw ScriptError("usage: screen-size W H");
    int w = 0, h = 0;
    try {
      w = std::stoi(a[0]);
      h = std::stoi(a[1]);
    } catch (const std::exception&) {
      throw ScriptError("screen-size: W and H must be integers");
    }
    if (w < 16 || h < 16 || w > 8192 || h > 8192) throw ScriptError("screen-size: W and H must be 16 to 8192");
    engine::screen(*s.phone().world).setSize(w, h);
  });
  return true;
}();

}  // namespace
}  // namespace sim
