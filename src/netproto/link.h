#pragma once
// ClientLink: one client's connection to the room service, as whole messages. The
// client facility talks through it and never knows whether ENet or the in-process
// transport of the tests carries the bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "netproto/settings.h"

namespace netproto {

// Reliable and ordered for everything that must arrive (calls, spawns, room changes);
// unreliable but sequenced for state streams, where only the newest value matters.
enum class Channel : std::uint8_t { Reliable = 0, Sequenced = 1 };
inline constexpr int kChannelCount = 2;

struct LinkEvent {
  enum class Kind { Connected, Message, Closed };
  Kind kind = Kind::Message;
  std::vector<std::uint8_t> bytes;  // Message
  Channel channel = Channel::Reliable;
  std::string reason;  // Closed: why, for the log and the disconnect report
};

class ClientLink {
 public:
  virtual ~ClientLink() = default;
  virtual void send(std::span<const std::uint8_t> bytes, Channel channel) = 0;
  // Pushes queued sends onto the wire (ENet sends on service or flush).
  virtual void flush() {}
  // Appends what has happened since the last poll: Connected first, then messages in
  // arrival order, Closed last.
  virtual void poll(std::vector<LinkEvent>& out) = 0;
  // Closes from this side; no Closed event follows.
  virtual void close() = 0;
  // Whether the link itself notices a peer that went silent (ENet pings on its own). A
  // link that does not (a TCP stream holds bytes as long as no FIN comes) gets the
  // protocol's heartbeat from the client facility.
  virtual bool noticesSilence() const { return false; }
};

// Makes the link for a connect; the client facility's default makes an ENet link, tests
// hand in the in-process service's factory.
using LinkFactory = std::function<std::unique_ptr<ClientLink>(const ConnectionSettings&)>;

}  // namespace netproto
