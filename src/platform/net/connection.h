#pragma once
// Connection: one link to a server of the room service and where it stands with it. The
// client facility holds one for the link in use and, while a redirect is followed, one
// more for the server it names.
//
//   Off ──start──▶ Connecting ──Connected: hello──▶ Greeting ──Welcome──▶ Ready
//    ▲                 │                              │                    │
//    └──── close (this side), lost (the link ended, or the heartbeat heard nothing) ──┘
//
// It says the hello, keeps the heartbeat of links that need one, and counts what it
// sends and hears for the heartbeat; what the messages mean is the facility's business.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/heartbeat.h"
#include "netproto/link.h"
#include "netproto/settings.h"

namespace engine::net {

class Connection {
 public:
  enum class State { Off, Connecting, Greeting, Ready };

  State state() const { return state_; }
  bool isOpen() const { return link_ != nullptr; }
  bool isReady() const { return link_ && state_ == State::Ready; }
  // What the link was made with: where a redirect from it starts.
  const netproto::ConnectionSettings& via() const { return via_; }
  void setVia(const netproto::ConnectionSettings& via) { via_ = via; }

  // A new link (the old one, if any, closed): Connecting. False, and Off, for none.
  bool start(std::unique_ptr<netproto::ClientLink> link, const netproto::ConnectionSettings& via);
  // The link said Connected: the hello goes at once, nothing may go before it.
  void greet(std::span<const std::uint8_t> hello, double now);
  // The service's welcome came.
  void welcomed() { state_ = State::Ready; }
  // Closes from this side (no Closed event follows), or forgets a link that ended.
  void close();
  void lost();
  // The other's link takes this one's place (a redirect's server greeted the phone).
  void takeOver(Connection& other, double now);

  void send(std::span<const std::uint8_t> bytes, netproto::Channel channel, double now);
  void flush();
  void poll(std::vector<netproto::LinkEvent>& out);
  void heard(double now) { beat_.heard(now); }

  // For links that cannot tell a dead peer from a quiet one, once greeting: a ping is
  // due, or nothing was heard for too long.
  bool needsHeartbeat() const;
  bool pingDue(double now) const { return needsHeartbeat() && beat_.pingDue(now); }
  void pinged(double now) { beat_.pinged(now); }
  bool silent(double now) const { return needsHeartbeat() && beat_.silent(now); }

 private:
  std::unique_ptr<netproto::ClientLink> link_;
  State state_ = State::Off;
  netproto::ConnectionSettings via_;
  Heartbeat beat_;
};

}  // namespace engine::net
