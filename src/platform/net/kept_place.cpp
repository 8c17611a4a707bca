#include "net/kept_place.h"

#include <nlohmann/json.hpp>

#include "netproto/messages.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace engine::net {

namespace {
// Scene names of the scene list: letters, digits and '_', never a path.
bool isSceneName(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}
}  // namespace

std::string encodeTicket(const PlaceTicket& t) {
  nlohmann::json j{{"service", t.service}, {"room", t.room}, {"actor", t.actor}, {"token", t.token}};
  if (!t.scene.empty()) j["scene"] = t.scene;
  return j.dump();
}

std::optional<PlaceTicket> decodeTicket(const std::string& text) {
  // Written by this program, but the page's storage is anyone's to edit: checked as the
  // wire's own fields are.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto str = [&](const char* k) -> std::optional<std::string> {
    auto it = j.find(k);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto service = str("service"), room = str("room"), token = str("token");
  auto actor = j.find("actor");
  if (!service || !room || !token || actor == j.end() || !actor->is_number_integer()) return std::nullopt;
  long long a = actor->get<long long>();
  if (a < 1 || a > netproto::kMaxActor || !netproto::isCleanName(*room, 64) || !netproto::isRejoinToken(*token) ||
      service->size() > 512)
    return std::nullopt;
  // The scene is optional, but when it is there it must be a name the scene list could hold.
  std::string scene;
  if (j.contains("scene")) {
    auto sc = str("scene");
    if (!sc || !isSceneName(*sc)) return std::nullopt;
    scene = *sc;
  }
  return PlaceTicket{*service, *room, static_cast<int>(a), *token, scene};
}

namespace {

class MemoryPlace : public KeptPlace {
 public:
  void keep(const PlaceTicket& t) override { text_ = encodeTicket(t); }
  std::optional<PlaceTicket> kept() override {
    if (text_.empty()) return std::nullopt;
    auto t = decodeTicket(text_);
    if (!t) text_.clear();
    return t;
  }
  void forget() override { text_.clear(); }

 private:
  std::string text_;
};

#ifdef __EMSCRIPTEN__
constexpr const char* kKey = "battle.place";

class TabPlace : public KeptPlace {
 public:
  void keep(const PlaceTicket& t) override {
    std::string text = encodeTicket(t);
    EM_ASM({ try { sessionStorage.setItem(UTF8ToString($0), UTF8ToString($1)); } catch (e) {} }, kKey, text.c_str());
  }
  std::optional<PlaceTicket> kept() override {
    // A page whose storage is off (a private window, a policy) keeps nothing.
    const char* s = emscripten_run_script_string(
        "(function(){try{return sessionStorage.getItem('battle.place')||'';}catch(e){return '';}})()");
    std::string text = s ? s : "";
    if (text.empty()) return std::nullopt;
    auto t = decodeTicket(text);
    if (!t) forget();
    return t;
  }
  void forget() override {
    EM_ASM({ try { sessionStorage.removeItem(UTF8ToString($0)); } catch (e) {} }, kKey);
  }
};
#endif

// The desktop: a program that is started again is a new player.
class NoPlace : public KeptPlace {
 public:
  void keep(const PlaceTicket&) override {}
  std::optional<PlaceTicket> kept() override { return std::nullopt; }
  void forget() override {}
};

}  // namespace

std::unique_ptr<KeptPlace> makeTabPlace() {
#ifdef __EMSCRIPTEN__
  return std::make_unique<TabPlace>();
#else
  return std::make_unique<NoPlace>();
#endif
}

std::unique_ptr<KeptPlace> makeMemoryPlace() { return std::make_unique<MemoryPlace>(); }

}  // namespace engine::net
