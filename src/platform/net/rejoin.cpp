#include "net/address.h"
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
  keepPlace();  // a new token with every rejoin
  announceOwnObjects();
  world_->log().write("Network: back in room '" + m.name + "'");
  notify([](NetworkCallbacks& l) { l.rejoinedRoom(); });
}

void Network::giveUpRejoin(const std::string& why) {
  if (roomState_ != RoomState::Away) return;
  if (world_) world_->log().write("Network: not back into room '" + impl_->away.room + "': " + why);
  roomState_ = RoomState::None;
  impl_->away = {};
  impl_->token.clear();
  forgetPlace();
  impl_->outReliable.clear();
  impl_->outStates.clear();
  dropRoomObjects();
  room_.reset();
  localActor_ = 0;
  notify([](NetworkCallbacks& l) { l.leftRoom(); });
  if (isConnectedAndReady()) notify([](NetworkCallbacks& l) { l.readyForMatchmaking(); });
}


void Network::setKeptPlace(std::unique_ptr<KeptPlace> place) { impl_->kept = std::move(place); }

std::optional<PlaceTicket> Network::keptPlace() const {
  return impl_->kept ? impl_->kept->kept() : std::nullopt;
}

bool Network::resumeKeptPlace() {
  auto t = keptPlace();
  if (!t || isConnected() || room_) return false;
  // The room as far as this phone knows it: its name. The service tells the rest.
  room_ = std::make_unique<Room>();
  room_->owner_ = this;
  room_->name_ = t->room;
  localActor_ = t->actor;
  impl_->token = t->token;
  impl_->roomScene = t->scene;
  impl_->away = Impl::Ticket{t->room, t->actor, t->token, impl_->clock + rejoinWindow_, impl_->clock + 1};
  roomState_ = RoomState::Away;
  if (connectUsingSettings()) return true;
  giveUpRejoin("cannot connect");
  return false;
}

void Network::keepPlace() {
  if (!impl_->kept || !room_ || impl_->token.empty()) return;
  impl_->kept->keep(PlaceTicket{addressText(settings_), room_->name(), localActor_, impl_->token, impl_->roomScene});
}

void Network::forgetPlace() {
  impl_->roomScene.clear();
  if (impl_->kept) impl_->kept->forget();
}

const std::string& Network::roomScene() const { return impl_->roomScene; }

void Network::keepRoomScene(std::string_view scene) {
  if (!room_) return;
  impl_->roomScene = std::string(scene);
  keepPlace();
}

}  // namespace engine::net
