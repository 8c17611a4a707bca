#pragma once
// A link between a phone and the in-process service that the test can hold (every byte,
// both ways, as a dead radio with no FIN), make refuse its greeting, or make keep itself
// alive as ENet does; it notes when the phone pinged.
#include <memory>
#include <string>
#include <vector>

#include "netproto/link.h"
#include "netproto/messages.h"

namespace nettest {

namespace np = netproto;

// What the test does to one phone's links: hold every byte both ways (a dead radio that
// sends no FIN), and see what the phone sent.
struct Radio {
  bool holding = false;
  // The phone's sends are held, but it still hears the service: with a cut while muted,
  // what it sent goes down with the link.
  bool muted = false;
  bool keepsItselfAlive = false;  // as ENet does
  std::vector<double> pingsAt;    // the phone's clock, as the test keeps it
  double now = 0;
  int refusals = 0;  // links made while this is above 0 are refused at their greeting
  std::string refusal = "the service is full";
  std::vector<std::string> sent;  // types the phone sent, while recording
  bool recording = false;
};

class RadioLink : public np::ClientLink {
 public:
  RadioLink(std::unique_ptr<np::ClientLink> inner, std::shared_ptr<Radio> radio)
      : inner_(std::move(inner)), radio_(std::move(radio)) {
    if (radio_->refusals > 0) {
      --radio_->refusals;
      refused_ = true;
    }
  }
  void send(std::span<const std::uint8_t> bytes, np::Channel channel) override {
    auto m = np::decodeClient(bytes);
    if (m && std::holds_alternative<np::Ping>(*m)) radio_->pingsAt.push_back(radio_->now);
    if (m && radio_->recording) radio_->sent.push_back(kindOf(*m));
    if (refused_) return;
    if (radio_->holding || radio_->muted) held_.push_back({np::Bytes(bytes.begin(), bytes.end()), channel});
    else inner_->send(bytes, channel);
  }
  void flush() override { inner_->flush(); }
  void poll(std::vector<np::LinkEvent>& out) override {
    if (radio_->holding) return;
    if (refused_) {
      // As the service answers a connection it will not greet: its reason, then the close.
      if (refusalSent_) return;
      refusalSent_ = true;
      out.push_back({np::LinkEvent::Kind::Connected, {}, np::Channel::Reliable, {}});
      out.push_back({np::LinkEvent::Kind::Message, np::encode(np::ServiceMessage{np::Refused{radio_->refusal}}),
                     np::Channel::Reliable, {}});
      out.push_back({np::LinkEvent::Kind::Closed, {}, np::Channel::Reliable, "refused"});
      return;
    }
    if (!radio_->muted) {
      for (auto& [b, ch] : held_) inner_->send(b, ch);
      held_.clear();
    }
    inner_->poll(out);
  }
  void close() override { inner_->close(); }
  bool noticesSilence() const override { return radio_->keepsItselfAlive; }

 private:
  std::unique_ptr<np::ClientLink> inner_;
  std::shared_ptr<Radio> radio_;
  std::vector<std::pair<np::Bytes, np::Channel>> held_;
  bool refused_ = false, refusalSent_ = false;

  static std::string kindOf(const np::ClientMessage& m) {
    static const char* const names[] = {"hello", "joinLobby", "leaveLobby", "create", "join", "leave", "nickname",
                                        "flags", "call", "spawn", "state", "loadScene", "rejoin", "ping"};
    return m.index() < std::size(names) ? names[m.index()] : "?";
  }
};

}  // namespace nettest
