/*
 * Keeps the local copy of the room whose player list, all_, is keyed by actor number: the
 * service's reports edit it and Room's lookups scan it. The handlers update this copy before they
 * notify, so a callback that reads the room sees the new state, and they pass listeners a Player
 * copied out of the list. The report handlers use room_ unchecked; Network::handle tests it before
 * calling them.
 */
#include "net/network_impl.h"

// The room as this phone sees it: made from the service's JoinedRoom, kept current by
// its reports, and set straight after a rejoin. Room's own operations send their
// requests through the facility.
namespace engine::net {

// Ignored unless this phone is the room master. The flag changes here at once, without waiting for
// an answer, and the message carries both flags: closing a visible room sends {false, true}.
void Room::setOpen(bool open) {
  if (!owner_ || !owner_->isRoomMaster()) return;
  isOpen_ = open;
  owner_->impl_->outReliable.push_back(np::encode(np::ClientMessage{np::SetRoomFlags{open, isVisible_}}));
}

void Room::setVisible(bool visible) {
  if (!owner_ || !owner_->isRoomMaster()) return;
  isVisible_ = visible;
  owner_->impl_->outReliable.push_back(np::encode(np::ClientMessage{np::SetRoomFlags{isOpen_, visible}}));
}

// The pointer leads into properties_, which restoreRoom clears, so don't hold it across a rejoin.
const Value* Room::property(std::string_view key) const {
  auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

std::vector<Player> Room::players() const {
  std::vector<Player> out;
  for (auto& p : all_)
    if (!p.isInactive) out.push_back(p);
  return out;
}

// Finds inactive players too, unlike players(). The pointer leads into all_ and may dangle once a
// player enters or leaves.
const Player* Room::player(int actor) const {
  for (auto& p : all_)
    if (p.actorNumber == actor) return &p;
  return nullptr;
}

const Player* Room::roomMaster() const { return player(masterActor_); }
void Network::enterRoom(const np::JoinedRoom& m) {
  auto room = std::make_unique<Room>();
  room->owner_ = this;
  room->name_ = m.name;
  room->maxPlayers_ = m.maxPlayers;
  room->isOpen_ = m.open;
  room->isVisible_ = m.visible;
  Value props;
  // Properties that don't decode to an object leave the room with none; the join still goes ahead.
  if (fromRaw(m.properties, props) && props.is_object())
    for (auto& [k, v] : props.items()) room->properties_[k] = v;
  for (auto& p : m.players) room->all_.push_back(Player{p.actor, p.nickname, p.actor == m.localActor, p.inactive});
  room->masterActor_ = m.masterActor;
  room_ = std::move(room);
  roomState_ = RoomState::In;
  localActor_ = m.localActor;
  impl_->token = m.rejoinToken;
  lobby_ = LobbyState::Out;
  keepPlace();
  if (m.created) notify([](NetworkCallbacks& l) { l.roomCreated(); });
  notify([](NetworkCallbacks& l) { l.joinedRoom(); });
}

void Network::playerEntered(const np::PlayerEntered& m) {
  Player* back = nullptr;
  for (auto& x : room_->all_)
    if (x.actorNumber == m.actor) back = &x;  // a kept place whose player came back
  if (back) {
    back->isInactive = false;
    back->nickname = m.nickname;
  } else {
    room_->all_.push_back(Player{m.actor, m.nickname, false, false});
    back = &room_->all_.back();
  }
  Player p = *back;
  notify([&](NetworkCallbacks& l) { l.playerEntered(p); });
}

void Network::playerLeft(const np::PlayerLeft& m) {
  auto it = std::find_if(room_->all_.begin(), room_->all_.end(),
                         [&](const Player& p) { return p.actorNumber == m.actor; });
  if (it == room_->all_.end()) return;
  // Read before the branch below changes the entry, since it decides which report goes out.
  bool wasInactive = it->isInactive;
  Player p = *it;
  if (m.inactive) {
    it->isInactive = true;
    p.isInactive = true;
  } else {
    room_->all_.erase(it);
    removeObjectsOf(m.actor);
  }
  // An active player who goes is reported as left, whether or not the place is kept. If the place
  // was kept, its later removal is reported as expired; a repeated inactive report says nothing.
  if (!wasInactive) notify([&](NetworkCallbacks& l) { l.playerLeft(p); });
  else if (!m.inactive) notify([&](NetworkCallbacks& l) { l.playerPlaceExpired(p); });
}

void Network::masterChanged(const np::MasterChanged& m) {
  room_->masterActor_ = m.actor;
  // The number is stored even when no listed player has it; then roomMaster() gives null and
  // nobody is notified.
  if (const Player* p = room_->player(m.actor)) {
    Player copy = *p;
    notify([&](NetworkCallbacks& l) { l.roomMasterChanged(copy); });
  }
}

void Network::nicknameChanged(const np::NicknameChanged& m) {
  for (auto& p : room_->all_)
    if (p.actorNumber == m.actor) {
      p.nickname = m.nickname;
      Player copy = p;
      notify([&](NetworkCallbacks& l) { l.nicknameChanged(copy); });
      break;
    }
}

void Network::restoreRoom(const np::JoinedRoom& m) {
  // The room as it is now; who went or came while this phone was away is told as usual.
  std::vector<Player> before = room_ ? room_->all_ : std::vector<Player>{};
  room_->all_.clear();
  for (auto& p : m.players) room_->all_.push_back(Player{p.actor, p.nickname, p.actor == m.localActor, p.inactive});
  room_->masterActor_ = m.masterActor;
  room_->maxPlayers_ = m.maxPlayers;
  room_->isOpen_ = m.open;
  room_->isVisible_ = m.visible;
  Value props;
  // Unlike enterRoom, a failed decode keeps the properties already held.
  if (fromRaw(m.properties, props) && props.is_object()) {
    room_->properties_.clear();
    for (auto& [k, v] : props.items()) room_->properties_[k] = v;
  }
  localActor_ = m.localActor;
  impl_->token = m.rejoinToken;
  for (auto& old : before) {
    const Player* now = room_->player(old.actorNumber);
    if (!now) {
      removeObjectsOf(old.actorNumber);
      Player gone = old;
      gone.isInactive = false;
      notify([&](NetworkCallbacks& l) { l.playerLeft(gone); });
    } else if (old.isInactive != now->isInactive) {
      Player copy = *now;
      if (now->isInactive) notify([&](NetworkCallbacks& l) { l.playerLeft(copy); });
      else notify([&](NetworkCallbacks& l) { l.playerEntered(copy); });
    }
  }
  // The loop above covers only players known before. With 1 and 2 before and 1 and 3 now, it
  // reports 2 as left and this one reports 3 as entered, unless 3 is inactive or the local player.
  for (auto& p : room_->all_)
    if (!std::any_of(before.begin(), before.end(), [&](const Player& o) { return o.actorNumber == p.actorNumber; }) &&
        !p.isInactive && p.actorNumber != m.localActor) {
      Player copy = p;
      notify([&](NetworkCallbacks& l) { l.playerEntered(copy); });
    }
}

}  // namespace engine::net
