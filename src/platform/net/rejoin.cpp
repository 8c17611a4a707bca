#include "net/network_impl.h"

// Getting back into a kept place after a lost link: a try a second at the address phones
// arrive at, for as long as the service keeps the place, and giving up.
namespace engine::net {

void Network::stopRejoining() {
  if (roomState_ != RoomState::Away) return;
  endHop();
  impl_->request.reset();
  impl_->conn.close();
  giveUpRejoin("given up");
}

void Network::tryRejoin() {
  auto& t = impl_->away;
  if (impl_->conn.isOpen() || impl_->clock < t.nextTry) return;
  if (impl_->clock >= t.until) return giveUpRejoin("no answer in time");
  t.nextTry = impl_->clock + 1;
  // At the address phones arrive at: it sends this one on to wherever the room is.
  impl_->conn.start(impl_->makeLink(settings_), settings_);
}

void Network::askToRejoin() {
  auto& t = impl_->away;
  request(np::Rejoin{t.room, t.actor, t.token}, false, true);
  flushOut();
}

void Network::rejoined(np::JoinedRoom& m) {
  roomState_ = RoomState::In;
  restoreRoom(m);
  world_->log().write("Network: back in room '" + m.name + "'");
  notify([](NetworkCallbacks& l) { l.rejoinedRoom(); });
}

void Network::giveUpRejoin(const std::string& why) {
  if (roomState_ != RoomState::Away) return;
  if (world_) world_->log().write("Network: not back into room '" + impl_->away.room + "': " + why);
  roomState_ = RoomState::None;
  impl_->away = {};
  impl_->token.clear();
  impl_->outReliable.clear();
  impl_->outStates.clear();
  dropRoomObjects();
  room_.reset();
  localActor_ = 0;
  notify([](NetworkCallbacks& l) { l.leftRoom(); });
  if (isConnectedAndReady()) notify([](NetworkCallbacks& l) { l.readyForMatchmaking(); });
}


}  // namespace engine::net
