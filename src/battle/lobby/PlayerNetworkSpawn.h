#pragma once
// Makes the lobby's persistent PlayerNetwork object from its template, but only when this
// phone has none yet. The persistent object outlives the lobby (a player can go back to
// the menu and return while it lives); a copy placed in the lobby scene itself would
// bring a second network view with the same id every time the lobby is shown again.
#include <string>

#include "engine.h"

namespace game {

class PlayerNetworkSpawn : public engine::Behaviour {
 public:
  std::string prefab;  // template path of the persistent object

  void created() override;
};

}  // namespace game
