#include <utility>

#include "net/network_impl.h"

// What each message from the service does, in the order the frame delivers them: the
// link's and the lobby's own here; the room's changes go to room_mirror.cpp, calls,
// spawns and states to replication.cpp, redirects to redirect.cpp.
namespace engine::net {

void Network::handle(np::ServiceMessage& msg) {
  World& w = *world_;
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, np::Welcome>) {
          impl_->conn.welcomed();
          impl_->connectTriesLeft = 0;  // from now a lost link is a lost link
          impl_->relinkTriesLeft = kRelinkTries;
          impl_->relinkPause = kConnectPause;
          if (std::exchange(impl_->relinking, false)) ++relinks_;
          if (roomState_ == RoomState::Away) return askToRejoin();
          notify([](NetworkCallbacks& l) { l.readyForMatchmaking(); });
          // After the lobby's own join, which the ready report asks for: the create or
          // join the lost link took with it. A service that had done it answers with
          // what it answers to a second ask (a name taken, a room started).
          if (auto again = std::exchange(impl_->relinkRequest, std::nullopt); again && !room_) {
            impl_->outReliable.push_back(again->bytes);
            impl_->request = Impl::Request{std::move(again->bytes), again->create, false, 0};
          }
        } else if constexpr (std::is_same_v<M, np::Refused>) {
          impl_->refusal = m.reason;
        } else if constexpr (std::is_same_v<M, np::Error>) {
          w.log().write("Network: " + m.message);
        } else if constexpr (std::is_same_v<M, np::LobbyJoined>) {
          // The lobby again on the server a redirect led to: the same lobby to the game.
          if (std::exchange(impl_->quietLobby, false) && lobby_ == LobbyState::In) return;
          lobby_ = LobbyState::In;
          notify([](NetworkCallbacks& l) { l.joinedLobby(); });
        } else if constexpr (std::is_same_v<M, np::LobbyLeft>) {
          lobby_ = LobbyState::Out;
        } else if constexpr (std::is_same_v<M, np::RoomList>) {
          if (lobby_ != LobbyState::In) return;
          std::vector<RoomInfo> list;
          for (auto& r : m.rooms)
            list.push_back(RoomInfo{r.name, r.open, r.visible, r.removed, r.playerCount, r.maxPlayers});
          notify([&](NetworkCallbacks& l) { l.roomListChanged(list); });
        } else if constexpr (std::is_same_v<M, np::JoinedRoom>) {
          impl_->request.reset();
          impl_->lobbyElsewhere = false;
          if (roomState_ == RoomState::Away) {
            if (m.name == impl_->away.room && m.localActor == impl_->away.actor) rejoined(m);
            return;
          }
          enterRoom(m);
        } else if constexpr (std::is_same_v<M, np::JoinFailed>) {
          impl_->request.reset();
          // The service's word on the place itself: it is gone.
          if (roomState_ == RoomState::Away) return giveUpRejoin(m.message);
          backToLobby();
          JoinError e = joinErrorOf(m.code);
          if (m.create) notify([&](NetworkCallbacks& l) { l.createRoomFailed(e, m.message); });
          else notify([&](NetworkCallbacks& l) { l.joinRoomFailed(e, m.message); });
        } else if constexpr (std::is_same_v<M, np::LeftRoom>) {
          if (roomState_ == RoomState::Leaving) roomState_ = RoomState::None;
          impl_->token.clear();
          forgetPlace();
          dropRoomObjects();
          notify([](NetworkCallbacks& l) { l.leftRoom(); });
          notify([](NetworkCallbacks& l) { l.readyForMatchmaking(); });
        } else if constexpr (std::is_same_v<M, np::PlayerEntered>) {
          if (room_) playerEntered(m);
        } else if constexpr (std::is_same_v<M, np::PlayerLeft>) {
          if (room_) playerLeft(m);
        } else if constexpr (std::is_same_v<M, np::MasterChanged>) {
          if (room_) masterChanged(m);
        } else if constexpr (std::is_same_v<M, np::NicknameChanged>) {
          if (room_) nicknameChanged(m);
        } else if constexpr (std::is_same_v<M, np::RoomFlags>) {
          if (!room_) return;
          room_->isOpen_ = m.open;
          room_->isVisible_ = m.visible;
        } else if constexpr (std::is_same_v<M, np::CallFrom>) {
          if (room_) callFromService(m);
        } else if constexpr (std::is_same_v<M, np::SpawnFrom>) {
          if (room_) spawnFromService(m);
        } else if constexpr (std::is_same_v<M, np::StateFrom>) {
          if (room_) stateFromService(m);
        } else if constexpr (std::is_same_v<M, np::LoadSceneFrom>) {
          if (!room_ || !followScene_) return;
          holding_ = true;
          w.loadScene(m.name);
        } else if constexpr (std::is_same_v<M, np::Redirect>) {
          follow(m);
        }
        // A Pong says only that the link is alive; the frame has counted it already.
      },
      msg);
}

}  // namespace engine::net
