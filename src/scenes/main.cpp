#include "scenes/main.h"

#include "net/network.h"
#include "render/screen.h"
#include "world/vocabulary.h"

namespace game {

// The button names grew with the menu, so Next is the first level (2) and Next2 the
// battle lobby (1).
void main::Next0() { world().loadScene(scenes::Menu); }
void main::Next() { world().loadScene(scenes::LevelOne); }
void main::Next2() { world().loadScene(scenes::Lobby); }
void main::Next3() { world().loadScene(scenes::LevelTwo); }

void main::firstFrame() {
  auto& net = world().facility<engine::net::Network>();
  if (!net.isConnected() && net.keptPlace()) world().loadScene(scenes::Lobby);
}

void main::OnClick_Exit() { engine::screen(world()).quit(); }

REFLECT(main) {
  t.method("Next0", &main::Next0)
      .method("Next", &main::Next)
      .method("Next2", &main::Next2)
      .method("Next3", &main::Next3)
      .method("OnClick_Exit", &main::OnClick_Exit);
}

}  // namespace game
