#include <utility>

#include "net/address.h"
#include "net/network_impl.h"

// Following a redirect: a second link greets the server it names while the link in use
// waits unread; once in, it takes the other's place and the request goes again there.
// The address it leads to is net/address's business.
namespace engine::net {

void Network::follow(const np::Redirect& m) {
  if (!impl_->request || impl_->hop) {
    world_->log().write("Network: a redirect came with no request waiting; ignored");
    return;
  }
  auto& r = *impl_->request;
  ConnectionSettings next = redirectedSettings(impl_->conn.via(), m.host, m.port);
  std::string there = addressText(next);
  if (++r.redirects > kMaxRedirects)
    return failRequest("sent on more than " + std::to_string(kMaxRedirects) + " times (last to " + there + ")");
  Impl::Hop hop;
  if (!hop.conn.start(impl_->makeLink(next), next)) return failRequest("cannot reach " + there);
  hop.until = impl_->clock + kRedirectSeconds;
  impl_->hop = std::move(hop);
}

std::size_t Network::pollHop(std::vector<LinkEvent>& events) {
  auto& hop = *impl_->hop;
  hop.conn.poll(events);
  if (events.empty() && impl_->clock >= hop.until)
    events.push_back(LinkEvent{LinkEvent::Kind::Closed, {}, Channel::Reliable, "no answer in time"});
  for (std::size_t i = 0; i < events.size(); ++i) {
    auto& e = events[i];
    if (e.kind == LinkEvent::Kind::Connected) {
      hop.conn.greet(helloBytes(), impl_->clock);
      ++counters_.sent;
    } else if (e.kind == LinkEvent::Kind::Message) {
      ++counters_.received;
      auto m = np::decodeService(e.bytes, impl_->limits);
      if (!m) {
        ++counters_.malformed;
        continue;
      }
      if (auto* refused = std::get_if<np::Refused>(&*m)) hop.refusal = refused->reason;
      if (!std::holds_alternative<np::Welcome>(*m)) continue;
      // In: the new link takes the old one's place, and the request goes again there.
      impl_->conn.takeOver(hop.conn, impl_->clock);
      impl_->conn.welcomed();
      impl_->hop.reset();
      impl_->lobbyElsewhere = lobby_ != LobbyState::Out;
      impl_->conn.send(impl_->request->bytes, Channel::Reliable, impl_->clock);
      ++counters_.sent;
      flushOut();
      return i + 1;
    } else {
      std::string why = hop.refusal.empty() ? e.reason : hop.refusal;
      std::string there = addressText(hop.conn.via());
      endHop();
      // The link in use went unread meanwhile: what it holds is read from the next frame.
      impl_->conn.heard(impl_->clock);
      if (roomState_ == RoomState::Away) {
        // One more try that found nobody; the next one starts over where phones arrive.
        impl_->request.reset();
        impl_->conn.close();
        return events.size() + 1;
      }
      failRequest("cannot reach " + there + " (" + why + ")");
      return events.size() + 1;
    }
  }
  return events.size() + 1;  // still greeting: nothing for the link in use
}

void Network::endHop() {
  if (!impl_->hop) return;
  impl_->hop->conn.close();
  impl_->hop.reset();
}

void Network::failRequest(const std::string& why) {
  if (!impl_->request) return;
  Impl::Request r = std::move(*impl_->request);
  impl_->request.reset();
  if (world_) world_->log().write("Network: " + std::string(r.create ? "create" : r.rejoin ? "rejoin" : "join") +
                                  " failed: " + why);
  if (r.rejoin) return giveUpRejoin(why);
  backToLobby();
  if (r.create) notify([&](NetworkCallbacks& l) { l.createRoomFailed(JoinError::InvalidRequest, why); });
  else notify([&](NetworkCallbacks& l) { l.joinRoomFailed(JoinError::InvalidRequest, why); });
}

void Network::backToLobby() {
  // A request that failed on the server a redirect led to leaves the phone there; the
  // lobby it was in is joined again there, as the same lobby to the game.
  if (!std::exchange(impl_->lobbyElsewhere, false) || !isConnectedAndReady()) return;
  impl_->quietLobby = lobby_ == LobbyState::In;
  impl_->outReliable.push_back(np::encode(np::ClientMessage{np::JoinLobby{}}));
}

}  // namespace engine::net
