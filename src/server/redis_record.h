#pragma once
// The records nodes leave in Redis and publish to each other, and their checks.
//
//   location  "node|worker|host|port"            the rooms hash, who holds a name
//   record    msgpack [name, removed, open, visible, players, max players,
//                      node, worker, host, port]  the lobby hash and the change channel
//   header    msgpack [1, origin node, kind]      before a message's records; kind 0:
//                                                 the origin's own changes, 1: a sweep of
//                                                 a silent node's rooms by the origin
//
// Anything read back is outside input (any client of that Redis can write it): what does
// not fit the format, or what a phone would refuse, is not decoded.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netproto/messages.h"
#include "server/directory.h"

namespace server {

// A node name: 1-64 letters, digits, '.', '_', '-'.
bool validNodeName(std::string_view name);
// An advertised host: one a phone takes in a Redirect, not empty.
bool validAdvertiseHost(std::string_view host);

namespace redis_record {

struct Change {
  netproto::RoomEntry entry;
  RoomLocation at;
};

// One message of the change channel.
struct Changes {
  std::string origin;
  bool sweep = false;
  std::vector<Change> records;
  std::size_t malformed = 0;  // records that did not fit, left out
};

// The largest message of the change channel that is read at all.
inline constexpr std::size_t kMaxPayload = 16 << 20;

std::string encodeLocation(const RoomLocation& at);
std::optional<RoomLocation> decodeLocation(std::string_view text);

std::string encodeRecord(const netproto::RoomEntry& e, const RoomLocation& at);
std::string encodeHeader(const std::string& origin);
// False when the header does not fit (nothing is taken then); records that do not fit
// are counted in out.malformed and left out.
bool decodeChanges(std::string_view payload, Changes& out);
// A record of the lobby hash stored under name; nullopt when it does not fit, names
// another room or is a removal.
std::optional<Change> decodeLobbyRecord(std::string_view name, std::string_view bytes);

// Whether a phone's own decoder takes this entry in a room list: the very check the
// phones run, so that nothing this side passes on can make a phone drop a whole list.
bool phoneAccepts(const netproto::RoomEntry& e);
// The same for a Redirect to host:port.
bool phoneAcceptsRedirect(const std::string& host, std::uint16_t port);

}  // namespace redis_record
}  // namespace server
