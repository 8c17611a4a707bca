#include "battle/match/ConnectionNotice.h"

#include "battle/lobby/PlayerNetwork.h"
#include "net/device_online.h"
#include "netproto/messages.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(ConnectionNotice) {
  t.field("panel", &ConnectionNotice::panel)
      .field("messageText", &ConnectionNotice::messageText)
      .field("hintText", &ConnectionNotice::hintText)
      .field("retryButton", &ConnectionNotice::retryButton)
      .field("menuButton", &ConnectionNotice::menuButton)
      .field("offerRetry", &ConnectionNotice::offerRetry);
  t.method("OnClick_Retry", &ConnectionNotice::OnClick_Retry)
      .method("OnClick_BackToMenu", &ConnectionNotice::OnClick_BackToMenu);
}

void ConnectionNotice::created() {
  if (hintText) defaultHint_ = hintText->text;
}

void ConnectionNotice::disconnected(net::DisconnectReason reason, const std::string& message) {
  if (reason == net::DisconnectReason::ClientRequest) return;
  bool refused = reason == net::DisconnectReason::Refused;
  messageText->text = refused ? "Connection refused" : "Connection lost";
  // The service's own words: text from the network, made safe for the screen.
  if (hintText) hintText->text = refused ? netproto::escapeText(message) : defaultHint_;
  // A device with no network at all: the fault is not the service's, and Retry waits
  // for the network to come back.
  if (hintText && !refused && net::deviceOffline()) hintText->text = "Battle needs a network connection.";
  if (retryButton) retryButton->setActive(offerRetry);
  if (menuButton) menuButton->setActive(true);
  panel->setActive(true);
}

void ConnectionNotice::readyForMatchmaking() {
  // Connected again (a retry, or a rejoin that found its place gone): the lobby goes on.
  if (offerRetry) hide();
}

void ConnectionNotice::leftRoom() {
  // The place could not be had back: only the way to the menu is left.
  if (panel->activeSelf() && hintText) hintText->text = "Could not get back into the room.";
}

void ConnectionNotice::hide() { panel->setActive(false); }

void ConnectionNotice::OnClick_Retry() {
  hide();
  auto& net = net::Network::of(world());
  if (!net.isConnected()) net.connectUsingSettings();
}

void ConnectionNotice::OnClick_BackToMenu() {
  auto& net = net::Network::of(world());
  net.stopRejoining();
  // As after a leave: the next lobby makes a fresh persistent battle object.
  if (auto* keeper = PlayerNetwork::Instance(world()).get()) world().destroy(keeper->object());
  net.loadScene(scenes::Menu);
}

}  // namespace game
