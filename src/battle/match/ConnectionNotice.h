#pragma once
// Tells the player on screen that the room service is out of reach, in the lobby and in
// a match. In a match the phone keeps trying to get back into its place (the notice goes
// when it does) and the menu button gives up; in the lobby the retry button connects
// again. A service that refuses the phone (full, too many from one address, no hello in
// time) is told as a refusal, with its reason and the same buttons; a disconnect the
// player asked for shows nothing.
#include "engine.h"
#include "net/network.h"
#include "ui/widgets.h"

namespace game {

class ConnectionNotice : public engine::Behaviour, public engine::net::NetworkCallbacks {
 public:
  engine::Ref<engine::SceneObject> panel;  // hidden until the connection is lost
  engine::Ref<engine::Text> messageText;
  engine::Ref<engine::Text> hintText;  // optional: says when the phone has stopped trying
  engine::Ref<engine::SceneObject> retryButton;  // shown when offerRetry
  engine::Ref<engine::SceneObject> menuButton;   // gives up and goes to the first scene
  bool offerRetry = false;

  void created() override;
  void OnClick_Retry();
  void OnClick_BackToMenu();

  void disconnected(engine::net::DisconnectReason reason, const std::string& message) override;
  void rejoinedRoom() override { hide(); }
  void readyForMatchmaking() override;
  void leftRoom() override;

 private:
  void hide();
  std::string defaultHint_;  // the scene's hint, for a loss after a refusal
};

}  // namespace game
