/*
 * Turns room entries and their locations into the bytes kept in Redis, and back. A channel message
 * is an encodeHeader result followed by encodeRecord results with nothing between them, and
 * decodeChanges walks it by offset; decodeLobbyRecord reads a single stored record. Both readers
 * go through decodeRecord, which checks types and ranges first and then asks phoneAccepts and
 * phoneAcceptsRedirect. Locations take a separate text path through encodeLocation and
 * decodeLocation.
 */
#include "server/redis_record.h"

#include <algorithm>
#include <cstring>
#include <msgpack.hpp>

namespace server {

using netproto::RoomEntry;

namespace {

// The zero character is ruled out by hand because strchr also finds the terminator of extra, which
// would let a name with a zero byte pass.
bool allOf(std::string_view s, const char* extra) {
  return std::all_of(s.begin(), s.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr(extra, c));
  });
}

// The cap of six digits keeps stol from overflowing, and max does the real check: "65536" is
// parsed and then refused against 65535, while "007" fails on its leading zero.
bool parseSmallInt(std::string_view s, long max, long& out) {
  // Only the form every node writes (std::to_string): one spelling per number.
  if (s.empty() || s.size() > 6 || (s.size() > 1 && s[0] == '0') ||
      !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out = std::stol(std::string(s));
  return out <= max;
}

// Names longer than a phone takes are refused later; this only bounds what is copied.
constexpr std::size_t kMaxName = 4096;
// In order: array items, map, string, binary and extension sizes, nesting depth. Going over one
// makes unpack throw, so a record that grows past 16 fields needs a higher first number.
const msgpack::unpack_limit kLimits(16, 0, kMaxName, 0, 0, 2);

// Compares the unsigned value with hi before the cast, so a number too large for long long cannot
// wrap to a negative one. hi must not be negative itself. out may be written even when the answer
// is false.
bool asInt(const msgpack::object& o, long long lo, long long hi, long long& out) {
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    if (o.via.u64 > static_cast<std::uint64_t>(hi)) return false;
    out = static_cast<long long>(o.via.u64);
  } else if (o.type == msgpack::type::NEGATIVE_INTEGER) {
    out = o.via.i64;
  } else {
    return false;
  }
  return out >= lo && out <= hi;
}
bool asStr(const msgpack::object& o, std::string& out) {
  if (o.type != msgpack::type::STR) return false;
  out.assign(o.via.str.ptr, o.via.str.size);
  return true;
}
bool asBool(const msgpack::object& o, bool& out) {
  if (o.type != msgpack::type::BOOLEAN) return false;
  out = o.via.boolean;
  return true;
}

// The fields are read by position, in the order encodeRecord packs them. On false, e and at may be
// partly filled, so callers drop them.
bool decodeRecord(const msgpack::object& o, RoomEntry& e, RoomLocation& at) {
  if (o.type != msgpack::type::ARRAY || o.via.array.size != 10) return false;
  const msgpack::object* f = o.via.array.ptr;
  long long players = 0, max = 0, worker = 0, port = 0;
  if (!asStr(f[0], e.name) || !asBool(f[1], e.removed) || !asBool(f[2], e.open) || !asBool(f[3], e.visible) ||
      !asInt(f[4], 0, 1 << 20, players) || !asInt(f[5], 0, 1 << 20, max) || !asStr(f[6], at.node) ||
      !validNodeName(at.node) || !asInt(f[7], 0, 65535, worker) || !asStr(f[8], at.host) ||
      !asInt(f[9], 0, 65535, port))
    return false;
  e.playerCount = static_cast<int>(players);
  e.maxPlayers = static_cast<int>(max);
  at.worker = static_cast<int>(worker);
  at.port = static_cast<std::uint16_t>(port);
  // Every entry, removals too, goes to phones in a room list; anything else must say
  // where its players go, as a Redirect a phone takes.
  if (!redis_record::phoneAccepts(e)) return false;
  // A removal passes without a usable host: those made by a sweep carry an empty host and port 0.
  return e.removed || (!at.host.empty() && redis_record::phoneAcceptsRedirect(at.host, at.port));
}

}  // namespace

bool validNodeName(std::string_view name) { return !name.empty() && name.size() <= 64 && allOf(name, "._-"); }
// The port is fixed at 1, so the answer turns on the host alone.
bool validAdvertiseHost(std::string_view host) {
  return !host.empty() && redis_record::phoneAcceptsRedirect(std::string(host), 1);
}

namespace redis_record {

// Sends the entry through encode and decode and compares the result, so a value that comes back
// changed is refused as well as one that fails to decode.
bool phoneAccepts(const RoomEntry& e) {
  auto m = netproto::decodeService(netproto::encode(netproto::ServiceMessage{netproto::RoomList{{e}}}));
  auto* list = m ? std::get_if<netproto::RoomList>(&*m) : nullptr;
  return list && list->rooms.size() == 1 && list->rooms[0] == e;
}

bool phoneAcceptsRedirect(const std::string& host, std::uint16_t port) {
  auto m = netproto::decodeService(netproto::encode(netproto::ServiceMessage{netproto::Redirect{host, port}}));
  auto* r = m ? std::get_if<netproto::Redirect>(&*m) : nullptr;
  return r && r->host == host && r->port == port;
}

// The node comes first and cannot hold a '|' if it passed validNodeName; the scripts rely on this
// when they compare the start of a location with "node|".
std::string encodeLocation(const RoomLocation& at) {
  return at.node + "|" + std::to_string(at.worker) + "|" + at.host + "|" + std::to_string(at.port);
}

std::optional<RoomLocation> decodeLocation(std::string_view v) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Stops at five parts, enough to tell that there are too many: "a|0|h|7000" gives four and goes
  // on to the checks, "a|0|h|7000|x" gives five and is refused.
  while (parts.size() < 5) {
    auto bar = v.find('|', start);
    parts.push_back(v.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  long worker = 0, port = 0;
  if (parts.size() != 4 || !validNodeName(parts[0]) || !parseSmallInt(parts[1], 65535, worker) ||
      !parseSmallInt(parts[3], 65535, port) || !phoneAcceptsRedirect(std::string(parts[2]), static_cast<std::uint16_t>(port)) ||
      parts[2].empty())
    return std::nullopt;
  return RoomLocation{std::string(parts[0]), static_cast<int>(worker), std::string(parts[2]),
                      static_cast<std::uint16_t>(port)};
}

// The sweep script packs the same ten fields in Lua, so a change of order or count has to be made
// there and in decodeRecord too.
std::string encodeRecord(const RoomEntry& e, const RoomLocation& at) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_array(10);
  pk.pack(e.name);
  pk.pack(e.removed);
  pk.pack(e.open);
  pk.pack(e.visible);
  pk.pack(e.playerCount);
  pk.pack(e.maxPlayers);
  pk.pack(at.node);
  pk.pack(at.worker);
  pk.pack(at.host);
  pk.pack(static_cast<int>(at.port));
  return std::string(buf.data(), buf.size());
}

// The last field is 0, the node's own changes; headers with 1 are packed by the sweep script.
std::string encodeHeader(const std::string& origin) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_array(3);
  pk.pack(1);
  pk.pack(origin);
  pk.pack(0);
  return std::string(buf.data(), buf.size());
}

bool decodeChanges(std::string_view payload, Changes& out) {
  out = Changes{};
  if (payload.size() > kMaxPayload) return false;
  std::size_t off = 0;
  try {
    // unpack moves off past the header, which is where the first record starts.
    auto h = msgpack::unpack(payload.data(), payload.size(), off, nullptr, nullptr, kLimits);
    const auto& o = h.get();
    long long version = 0, kind = 0;
    if (o.type != msgpack::type::ARRAY || o.via.array.size != 3 || !asInt(o.via.array.ptr[0], 1, 1, version) ||
        !asStr(o.via.array.ptr[1], out.origin) || !validNodeName(out.origin) || !asInt(o.via.array.ptr[2], 0, 1, kind))
      return false;
    out.sweep = kind == 1;
  } catch (const std::exception&) {
    return false;
  }
  // Well-formed msgpack with wrong contents costs one record, since off has already moved past it:
  // an array of 9 is counted and the next record is read. An array of 17 breaks kLimits, throws
  // and ends the loop.
  while (off < payload.size()) {
    try {
      auto rec = msgpack::unpack(payload.data(), payload.size(), off, nullptr, nullptr, kLimits);
      Change c;
      if (decodeRecord(rec.get(), c.entry, c.at)) out.records.push_back(std::move(c));
      else ++out.malformed;
    } catch (const std::exception&) {
      // Where the next record would start is unknown: the rest is lost with this one.
      ++out.malformed;
      break;
    }
  }
  return true;
}

std::optional<Change> decodeLobbyRecord(std::string_view name, std::string_view bytes) {
  try {
    std::size_t off = 0;
    auto h = msgpack::unpack(bytes.data(), bytes.size(), off, nullptr, nullptr, kLimits);
    Change c;
    // Bytes left over after the record make it unfit, as one field of the hash holds exactly one
    // record.
    if (off != bytes.size() || !decodeRecord(h.get(), c.entry, c.at) || c.entry.removed || c.entry.name != name)
      return std::nullopt;
    return c;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace redis_record
}  // namespace server
