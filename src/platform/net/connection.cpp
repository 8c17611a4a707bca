/*
 * Owns one link and moves it through its states, with the heartbeat's clocks beside it. Sending,
 * flushing and polling do nothing once the link is gone.
 */
#include "net/connection.h"

namespace engine::net {

bool Connection::start(std::unique_ptr<netproto::ClientLink> link, const netproto::ConnectionSettings& via) {
  close();
  via_ = via;
  link_ = std::move(link);
  state_ = link_ ? State::Connecting : State::Off;
  return link_ != nullptr;
}

void Connection::greet(std::span<const std::uint8_t> hello, double now) {
  state_ = State::Greeting;
  beat_.start(now);
  send(hello, netproto::Channel::Reliable, now);
  flush();
}

void Connection::close() {
  if (link_) link_->close();
  lost();
}

void Connection::lost() {
  link_.reset();
  state_ = State::Off;
}

void Connection::takeOver(Connection& other, double now) {
  close();
  link_ = std::move(other.link_);
  via_ = other.via_;
  state_ = other.state_;
  // The move emptied the other's link but not its state, so that is set to Off by hand.
  other.state_ = State::Off;
  beat_.start(now);
}

void Connection::send(std::span<const std::uint8_t> bytes, netproto::Channel channel, double now) {
  if (!link_) return;
  link_->send(bytes, channel);
  beat_.sent(now);
}

void Connection::flush() {
  if (link_) link_->flush();
}

void Connection::poll(std::vector<netproto::LinkEvent>& out) {
  if (link_) link_->poll(out);
}

bool Connection::needsHeartbeat() const {
  // Connecting is left out because the heartbeat's clocks start only in greet.
  return link_ && !link_->noticesSilence() && (state_ == State::Greeting || state_ == State::Ready);
}

}  // namespace engine::net
