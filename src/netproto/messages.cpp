/*
 * Turns the protocol's message structs into MessagePack arrays and back, for both directions of
 * the connection. Encoding visits the message variant and writes the type number first, then the
 * fields in a fixed order. Decoding unpacks the bytes under the limits, notes where each top-level
 * element lies, and lets a Reader check count, type and range as the struct is filled. Failures
 * travel as exceptions inside and leave as an empty result with a reason. Fields are matched by
 * position alone, so an encoder and its reader must change together.
 */
#include "netproto/messages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <msgpack.hpp>
#include <stdexcept>

#include "base/relative_path.h"

namespace netproto {
namespace {

// ---- encoding ----
// Appends straight to the caller's bytes: a reused buffer makes an encode cost no allocation.
struct ByteSink {
  Bytes* out;
  void write(const char* p, std::size_t n) { out->insert(out->end(), p, p + n); }
};

// A chained front for the packer: each call appends one value, and the order of calls is the order
// on the wire. Nothing checks that as many values follow as array() announced, so the count given
// there must be kept right by hand.
class Writer {
 public:
  explicit Writer(Bytes& out) : sink_{&out}, pk_(sink_) {}
  Writer& array(std::size_t n) {
    pk_.pack_array(static_cast<std::uint32_t>(n));
    return *this;
  }
  Writer& type(Type t) {
    pk_.pack_uint8(static_cast<std::uint8_t>(t));
    return *this;
  }
  // Takes the widest signed type so that every integer field goes through one call; the packer
  // then picks the shortest form that holds the value.
  Writer& i(long long v) {
    pk_.pack(v);
    return *this;
  }
  Writer& b(bool v) {
    pk_.pack(v);
    return *this;
  }
  // Packed as a float even for whole numbers, so 1.0f stays a float on the wire.
  Writer& f(float v) {
    pk_.pack_float(v);
    return *this;
  }
  Writer& s(const std::string& v) {
    pk_.pack(v);
    return *this;
  }
  // Copies bytes that are already MessagePack, going round the packer. An empty Raw must still
  // fill its place in the array, so it becomes nil. It cannot be confused with an empty array,
  // which is one byte, 0x90.
  Writer& raw(const Raw& r) {
    if (r.bytes.empty()) pk_.pack_nil();
    else sink_.write(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    return *this;
  }

 private:
  // Must be declared before pk_, because members are built in declaration order and the packer is
  // built on this sink.
  ByteSink sink_;
  msgpack::packer<ByteSink> pk_;
};

// The nine fields shared by Spawn and SpawnFrom, read back by readSpawnFields in the same order.
// The caller writes the array header, which counts them: 1 type + 9 = 10 for Spawn, and 1 type + 1
// owner + 9 = 11 for SpawnFrom.
void writeSpawnFields(Writer& w, const Spawn& m) {
  w.s(m.path).i(m.firstViewId).i(m.viewCount).f(m.x).f(m.y).f(m.z).f(m.rotation).i(m.group).raw(m.data);
}

// The number given to array() includes the type, so Hello with its three fields is an array of 4.
// The same number stands in readClient's expect() for that message, and a new field has to raise
// both.
struct ClientEncoder {
  Writer& w;
  void operator()(const Hello& m) { w.array(4).type(Type::Hello).i(m.version).s(m.appId).s(m.nickname); }
  void operator()(const JoinLobby&) { w.array(1).type(Type::JoinLobby); }
  void operator()(const LeaveLobby&) { w.array(1).type(Type::LeaveLobby); }
  void operator()(const CreateRoom& m) {
    w.array(6).type(Type::CreateRoom).s(m.name).i(m.maxPlayers).b(m.visible).b(m.open).raw(m.properties);
  }
  void operator()(const JoinRoom& m) { w.array(2).type(Type::JoinRoom).s(m.name); }
  void operator()(const LeaveRoom& m) { w.array(2).type(Type::LeaveRoom).b(m.becomeInactive); }
  void operator()(const SetNickname& m) { w.array(2).type(Type::SetNickname).s(m.nickname); }
  void operator()(const SetRoomFlags& m) { w.array(3).type(Type::SetRoomFlags).b(m.open).b(m.visible); }
  void operator()(const Call& m) {
    w.array(5).type(Type::Call).i(m.viewId).i(static_cast<int>(m.target)).s(m.method).raw(m.args);
  }
  void operator()(const Spawn& m) {
    w.array(10).type(Type::Spawn);
    writeSpawnFields(w, m);
  }
  void operator()(const State& m) { w.array(3).type(Type::State).i(m.viewId).raw(m.values); }
  void operator()(const LoadScene& m) { w.array(2).type(Type::LoadScene).s(m.name); }
  void operator()(const Rejoin& m) { w.array(4).type(Type::Rejoin).s(m.room).i(m.actor).s(m.token); }
  void operator()(const Ping&) { w.array(1).type(Type::Ping); }
};

// The service's side of the same scheme, with readService as its counterpart. Lists are nested
// arrays with a header of their own, and they count as one field of the message around them.
struct ServiceEncoder {
  Writer& w;
  void operator()(const Welcome& m) { w.array(2).type(Type::Welcome).i(m.version); }
  void operator()(const Refused& m) { w.array(2).type(Type::Refused).s(m.reason); }
  void operator()(const Error& m) { w.array(3).type(Type::Error).i(static_cast<int>(m.code)).s(m.message); }
  void operator()(const LobbyJoined&) { w.array(1).type(Type::LobbyJoined); }
  void operator()(const LobbyLeft&) { w.array(1).type(Type::LobbyLeft); }
  void operator()(const RoomList& m) {
    w.array(2).type(Type::RoomList).array(m.rooms.size());
    for (auto& r : m.rooms) w.array(6).s(r.name).b(r.open).b(r.visible).b(r.removed).i(r.playerCount).i(r.maxPlayers);
  }
  // Without a token the array has 10 elements: the type, eight single fields and the player list.
  // The token makes it 11, and it must stay last so that the positions of the others do not shift.
  void operator()(const JoinedRoom& m) {
    // The token is a trailing field, left out when there is none.
    w.array(m.rejoinToken.empty() ? 10 : 11).type(Type::JoinedRoom).b(m.created).s(m.name).i(m.maxPlayers);
    w.b(m.open).b(m.visible).raw(m.properties).i(m.localActor).i(m.masterActor).array(m.players.size());
    for (auto& p : m.players) w.array(3).i(p.actor).s(p.nickname).b(p.inactive);
    if (!m.rejoinToken.empty()) w.s(m.rejoinToken);
  }
  void operator()(const JoinFailed& m) {
    w.array(4).type(Type::JoinFailed).b(m.create).i(static_cast<int>(m.code)).s(m.message);
  }
  void operator()(const LeftRoom&) { w.array(1).type(Type::LeftRoom); }
  void operator()(const PlayerEntered& m) { w.array(3).type(Type::PlayerEntered).i(m.actor).s(m.nickname); }
  void operator()(const PlayerLeft& m) { w.array(3).type(Type::PlayerLeft).i(m.actor).b(m.inactive); }
  void operator()(const MasterChanged& m) { w.array(2).type(Type::MasterChanged).i(m.actor); }
  void operator()(const NicknameChanged& m) { w.array(3).type(Type::NicknameChanged).i(m.actor).s(m.nickname); }
  void operator()(const RoomFlags& m) { w.array(3).type(Type::RoomFlags).b(m.open).b(m.visible); }
  void operator()(const CallFrom& m) {
    w.array(5).type(Type::CallFrom).i(m.sender).i(m.viewId).s(m.method).raw(m.args);
  }
  void operator()(const SpawnFrom& m) {
    w.array(11).type(Type::SpawnFrom).i(m.owner);
    writeSpawnFields(w, m.spawn);
  }
  void operator()(const StateFrom& m) { w.array(4).type(Type::StateFrom).i(m.sender).i(m.viewId).raw(m.values); }
  void operator()(const LoadSceneFrom& m) { w.array(2).type(Type::LoadSceneFrom).s(m.name); }
  void operator()(const Redirect& m) { w.array(3).type(Type::Redirect).s(m.host).i(m.port); }
  void operator()(const Pong&) { w.array(1).type(Type::Pong); }
};

// ---- decoding ----
struct Bad : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One zone per thread for what the decoder unpacks, emptied after each message, so that
// a message in the usual size costs the unpacker no allocation.
msgpack::zone& decodeZone() {
  // Unpacked arrays and maps live in this zone, so an msgpack::object from it is dead once the
  // zone is cleared. What a decode returns must therefore be copied out first.
  thread_local msgpack::zone zone;
  return zone;
}
// Clears the zone in a destructor so that a decode which throws empties it too.
struct ZoneScope {
  ~ZoneScope() { decodeZone().clear(); }
};

// Unpacks one value starting at off and moves off past it, which is how elementSpans walks from
// element to element. The object returned lives in the thread's zone.
msgpack::object unpackAt(std::span<const std::uint8_t> bytes, std::size_t& off, const DecodeLimits& lim) {
  // The limits bound what the unpacker allocates for a length it has read.
  msgpack::unpack_limit ul(lim.maxArray, lim.maxMap, lim.maxString, lim.maxString, lim.maxString, lim.maxDepth);
  msgpack::object obj;
  bool referenced = false;
  auto ret = msgpack::detail::unpack_imp(reinterpret_cast<const char*>(bytes.data()), bytes.size(), off,
                                         decodeZone(), obj, referenced, nullptr, nullptr, ul);
  // Extra bytes are normal here, since an element in the middle of a message has others after it;
  // unpackOne makes its own check for the end. Other results give a nil object, which Reader's
  // array check refuses when a message is being decoded.
  if (ret != msgpack::PARSE_SUCCESS && ret != msgpack::PARSE_EXTRA_BYTES) return msgpack::object();
  return obj;
}

// Unpacks a value that must fill the whole buffer. The size is checked before the unpacker runs,
// and what the library throws for broken input or an exceeded limit is turned into Bad with the
// library's text inside.
msgpack::object unpackOne(std::span<const std::uint8_t> bytes, const DecodeLimits& lim) {
  if (bytes.empty()) throw Bad("empty message");
  if (bytes.size() > lim.maxBytes) throw Bad("message of " + std::to_string(bytes.size()) + " bytes is over the limit");
  std::size_t off = 0;
  msgpack::object obj;
  try {
    obj = unpackAt(bytes, off, lim);
  } catch (const std::exception& e) {
    throw Bad(std::string("not a well-formed value within the limits (") + e.what() + ")");
  }
  // Off now stands just past the value, so a difference means that something follows it.
  if (off != bytes.size()) throw Bad("bytes after the message");
  return obj;
}

// A checked view of one unpacked array: each getter tests the field's type and range and throws
// Bad naming the field's index. It copies only the array's pointer and size and keeps a reference
// to the limits, so it must not outlive the zone's contents or the limits.
class Reader {
 public:
  Reader(const msgpack::object& o, const DecodeLimits& lim, const char* what) : lim_(lim) {
    if (o.type != msgpack::type::ARRAY) throw Bad(std::string(what) + " is not an array");
    arr_ = o.via.array;
  }
  // The count must match exactly; extra fields are refused just as missing ones are.
  void expect(std::size_t n, const char* what) const {
    if (arr_.size != n)
      throw Bad(std::string(what) + " has " + std::to_string(arr_.size) + " fields, not " + std::to_string(n));
  }
  std::size_t size() const { return arr_.size; }
  const msgpack::object& at(std::size_t i) const {
    if (i >= arr_.size) throw Bad("missing field " + std::to_string(i));
    return arr_.ptr[i];
  }
  // Both bounds are inclusive. MessagePack objects keep non-negative integers as unsigned and
  // negative ones as signed, so the two are read from different union members before the common
  // range check.
  long long integer(std::size_t i, long long lo, long long hi) const {
    const auto& o = at(i);
    long long v;
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
      // Checked before the cast: a larger value would turn negative and could then be judged
      // against the wrong bound.
      if (o.via.u64 > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) throw Bad(field(i) + "out of range");
      v = static_cast<long long>(o.via.u64);
    } else if (o.type == msgpack::type::NEGATIVE_INTEGER) {
      v = o.via.i64;
    } else {
      throw Bad(field(i) + "is not an integer");
    }
    if (v < lo || v > hi) throw Bad(field(i) + "out of range");
    return v;
  }
  // The cast loses nothing as long as the caller's bounds fit an int, which holds for the calls
  // here.
  int i32(std::size_t i, long long lo, long long hi) const { return static_cast<int>(integer(i, lo, hi)); }
  bool boolean(std::size_t i) const {
    const auto& o = at(i);
    if (o.type != msgpack::type::BOOLEAN) throw Bad(field(i) + "is not a bool");
    return o.via.boolean;
  }
  // Integers are accepted as well as floats, so a sender that packs 1.0 as 1 is understood.
  float number(std::size_t i) const {
    const auto& o = at(i);
    double v;
    if (o.type == msgpack::type::FLOAT32 || o.type == msgpack::type::FLOAT64) v = o.via.f64;
    else if (o.type == msgpack::type::POSITIVE_INTEGER) v = static_cast<double>(o.via.u64);
    else if (o.type == msgpack::type::NEGATIVE_INTEGER) v = static_cast<double>(o.via.i64);
    else throw Bad(field(i) + "is not a number");
    // Tested as a double, before narrowing. Exactly 1e9 still passes; infinity and NaN do not.
    if (!std::isfinite(v) || std::fabs(v) > 1e9) throw Bad(field(i) + "is not a finite coordinate");
    return static_cast<float>(v);
  }
  // The length is counted in bytes, not characters, and an empty string is refused unless the
  // caller allows it.
  std::string text(std::size_t i, std::size_t maxLen, bool allowEmpty = false) const {
    const auto& o = at(i);
    if (o.type != msgpack::type::STR) throw Bad(field(i) + "is not a string");
    if (o.via.str.size > maxLen) throw Bad(field(i) + "is longer than " + std::to_string(maxLen));
    if (!allowEmpty && o.via.str.size == 0) throw Bad(field(i) + "is empty");
    return std::string(o.via.str.ptr, o.via.str.size);
  }
  // Text that may be shown to players. isCleanName refuses an empty string, so an allowed empty
  // name has to skip that check.
  std::string name(std::size_t i, bool allowEmpty = false) const {
    std::string s = text(i, lim_.maxName, allowEmpty);
    if (!s.empty() && !isCleanName(s, lim_.maxName)) throw Bad(field(i) + "holds control characters or bad text");
    return s;
  }
  // A relayed value; kind is ARRAY or MAP, or NIL accepted where nil is allowed.
  Raw raw(std::size_t i, msgpack::type::object_type kind, bool nilOk) const {
    Raw r;
    rawInto(i, kind, nilOk, r);
    return r;
  }
  // The same into out, whose buffer keeps its capacity.
  void rawInto(std::size_t i, msgpack::type::object_type kind, bool nilOk, Raw& out) const {
    const auto& o = at(i);
    if (o.type == msgpack::type::NIL && nilOk) {
      out.bytes.clear();
      return;
    }
    if (o.type != kind) throw Bad(field(i) + (kind == msgpack::type::ARRAY ? "is not an array" : "is not a map"));
    if (kind == msgpack::type::MAP)
      for (std::uint32_t k = 0; k < o.via.map.size; ++k)
        if (o.via.map.ptr[k].key.type != msgpack::type::STR) throw Bad(field(i) + "has a key that is not a string");
    // The sender's own bytes: packing the object again would turn 1.0f into 1.
    if (!spans_ || i >= spans_->size()) throw Bad(field(i) + "is not a top-level value");
    // The range is half open, so its length is to - from. Assigning into the existing vector
    // reuses its capacity, which is what makes decoding into a kept message cheap.
    auto [from, to] = (*spans_)[i];
    out.bytes.assign(base_ + from, base_ + to);
  }
  // Where each top-level element lies in the message, for raw().
  void setSpans(const std::uint8_t* base, const std::vector<std::pair<std::size_t, std::size_t>>* spans) {
    base_ = base;
    spans_ = spans;
  }
  // The nested Reader gets no spans, because they describe the top-level array only. Calling raw()
  // on it throws instead of copying bytes from the wrong place.
  Reader sub(std::size_t i, const char* what) const { return Reader(at(i), lim_, what); }

 private:
  static std::string field(std::size_t i) { return "field " + std::to_string(i) + " "; }
  msgpack::object_array arr_{};
  const DecodeLimits& lim_;
  const std::uint8_t* base_ = nullptr;
  const std::vector<std::pair<std::size_t, std::size_t>>* spans_ = nullptr;
};

// Reads the nine shared spawn fields starting at index at: 1 in a client's Spawn, and 2 in
// SpawnFrom, where the owner comes first. The caller has already checked the array's size.
Spawn readSpawnFields(const Reader& r, std::size_t at, const DecodeLimits& lim) {
  Spawn s;
  s.path = r.text(at, lim.maxPath);
  // The path comes from another machine and names a template to load, so one that is not a plain
  // relative path ends the decode here.
  if (!isSafeTemplatePath(s.path)) throw Bad("spawn path is not a safe relative path");
  s.firstViewId = r.i32(at + 1, 1, std::numeric_limits<int>::max());
  s.viewCount = r.i32(at + 2, 0, kViewsPerActor - 1);
  s.x = r.number(at + 3);
  s.y = r.number(at + 4);
  s.z = r.number(at + 5);
  s.rotation = r.number(at + 6);
  s.group = r.i32(at + 7, 0, 255);
  s.data = r.raw(at + 8, msgpack::type::ARRAY, true);
  return s;
}

constexpr long long kIntMax = std::numeric_limits<int>::max();

// Each case checks the field count first and then reads the fields. Braced initialisers are
// evaluated from left to right, so the error names the first bad field.
ClientMessage readClient(const Reader& r, const DecodeLimits& lim) {
  auto t = static_cast<Type>(r.integer(0, 0, 255));
  switch (t) {
    case Type::Hello: {
      r.expect(4, "hello");
      // The version is read before the rest so that an old client still gets its refusal.
      return Hello{r.i32(1, 0, kIntMax), r.text(2, lim.maxName, true), r.name(3, true)};
    }
    case Type::JoinLobby: r.expect(1, "join lobby"); return JoinLobby{};
    case Type::LeaveLobby: r.expect(1, "leave lobby"); return LeaveLobby{};
    case Type::CreateRoom:
      r.expect(6, "create room");
      return CreateRoom{r.name(1), r.i32(2, 0, 255), r.boolean(3), r.boolean(4), r.raw(5, msgpack::type::MAP, true)};
    case Type::JoinRoom: r.expect(2, "join room"); return JoinRoom{r.name(1)};
    case Type::LeaveRoom: r.expect(2, "leave room"); return LeaveRoom{r.boolean(1)};
    case Type::SetNickname: r.expect(2, "nickname"); return SetNickname{r.name(1, true)};
    case Type::SetRoomFlags: r.expect(3, "room flags"); return SetRoomFlags{r.boolean(1), r.boolean(2)};
    case Type::Call:
      r.expect(5, "call");
      // The range 0 to 2 is tested before the cast, so a number beyond it never becomes a
      // CallTarget.
      return Call{r.i32(1, 1, kIntMax), static_cast<CallTarget>(r.integer(2, 0, 2)), r.name(3),
                  r.raw(4, msgpack::type::ARRAY, false)};
    case Type::Spawn: r.expect(10, "spawn"); return readSpawnFields(r, 1, lim);
    case Type::State: r.expect(3, "state"); return State{r.i32(1, 1, kIntMax), r.raw(2, msgpack::type::ARRAY, false)};
    case Type::LoadScene: r.expect(2, "load scene"); return LoadScene{r.name(1)};
    case Type::Rejoin: {
      r.expect(4, "rejoin");
      // The reader bounds the token's length from above only; isRejoinToken then demands the exact
      // length and lowercase hex digits.
      Rejoin m{r.name(1), r.i32(2, 1, kMaxActor), r.text(3, kRejoinTokenLength)};
      if (!isRejoinToken(m.token)) throw Bad("field 3 is not a rejoin token");
      return m;
    }
    case Type::Ping: r.expect(1, "ping"); return Ping{};
    default: throw Bad("unknown message type " + std::to_string(static_cast<int>(t)));
  }
}

// As readClient, but a state or a call goes into out's buffers when out holds one already.
void readClientInto(const Reader& r, const DecodeLimits& lim, ClientMessage& out) {
  auto t = static_cast<Type>(r.integer(0, 0, 255));
  if (t == Type::State) {
    r.expect(3, "state");
    // Read before out is touched, so a bad id leaves it as it was. A bad values array shows up
    // only in rawInto, after viewId is set, so out has a meaning only when the decode succeeds.
    int viewId = r.i32(1, 1, kIntMax);
    State* s = std::get_if<State>(&out);
    // Replaces the held message only if it is of another type; a State already there keeps its
    // values buffer.
    if (!s) s = &out.emplace<State>();
    s->viewId = viewId;
    r.rawInto(2, msgpack::type::ARRAY, false, s->values);
    return;
  }
  if (t == Type::Call) {
    r.expect(5, "call");
    int viewId = r.i32(1, 1, kIntMax);
    auto target = static_cast<CallTarget>(r.integer(2, 0, 2));
    // Kept in a local until the checks on id, target and name are over, so a failure in them does
    // not change what out holds.
    std::string method = r.name(3);
    Call* c = std::get_if<Call>(&out);
    if (!c) c = &out.emplace<Call>();
    c->viewId = viewId;
    c->target = target;
    c->method = std::move(method);
    r.rawInto(4, msgpack::type::ARRAY, false, c->args);
    return;
  }
  // Other messages are built anew, and whatever buffers out held are given up.
  out = readClient(r, lim);
}

// Mirrors readClient for what the service sends. Actor numbers start at 1; the master's field
// alone also accepts 0, in JoinedRoom and MasterChanged.
ServiceMessage readService(const Reader& r, const DecodeLimits& lim) {
  auto t = static_cast<Type>(r.integer(0, 0, 255));
  switch (t) {
    case Type::Welcome: r.expect(2, "welcome"); return Welcome{r.i32(1, 0, kIntMax)};
    case Type::Refused: r.expect(2, "refused"); return Refused{r.text(1, lim.maxString, true)};
    case Type::Error:
      r.expect(3, "error");
      return Error{static_cast<ErrorCode>(r.integer(1, 0, 255)), r.text(2, lim.maxString, true)};
    case Type::LobbyJoined: r.expect(1, "lobby joined"); return LobbyJoined{};
    case Type::LobbyLeft: r.expect(1, "lobby left"); return LobbyLeft{};
    case Type::RoomList: {
      r.expect(2, "room list");
      Reader list = r.sub(1, "room list");
      RoomList m;
      // The count comes from the sender, but the unpacker has already held it to the array limit,
      // so the reservation is bounded.
      m.rooms.reserve(list.size());
      for (std::size_t i = 0; i < list.size(); ++i) {
        Reader e = list.sub(i, "room entry");
        e.expect(6, "room entry");
        m.rooms.push_back(RoomEntry{e.name(0), e.boolean(1), e.boolean(2), e.boolean(3), e.i32(4, 0, 65535),
                                    e.i32(5, 0, 65535)});
      }
      return m;
    }
    case Type::JoinedRoom: {
      // Two sizes are valid: 11 with the rejoin token and 10 without. For any other size
      // expect(10) throws.
      if (r.size() != 11) r.expect(10, "joined room");
      JoinedRoom m{r.boolean(1), r.name(2), r.i32(3, 0, 65535), r.boolean(4), r.boolean(5),
                   r.raw(6, msgpack::type::MAP, true), r.i32(7, 1, kMaxActor), r.i32(8, 0, kMaxActor), {}, {}};
      // Index 9 follows the type at 0 and the eight single fields at 1 to 8.
      Reader list = r.sub(9, "player list");
      for (std::size_t i = 0; i < list.size(); ++i) {
        Reader e = list.sub(i, "player entry");
        e.expect(3, "player entry");
        m.players.push_back(PlayerEntry{e.i32(0, 1, kMaxActor), e.name(1, true), e.boolean(2)});
      }
      if (r.size() == 11) {
        m.rejoinToken = r.text(10, kRejoinTokenLength);
        if (!isRejoinToken(m.rejoinToken)) throw Bad("field 10 is not a rejoin token");
      }
      return m;
    }
    case Type::JoinFailed:
      r.expect(4, "join failed");
      return JoinFailed{r.boolean(1), static_cast<ErrorCode>(r.integer(2, 0, 255)), r.text(3, lim.maxString, true)};
    case Type::LeftRoom: r.expect(1, "left room"); return LeftRoom{};
    case Type::PlayerEntered: r.expect(3, "player entered"); return PlayerEntered{r.i32(1, 1, kMaxActor), r.name(2, true)};
    case Type::PlayerLeft: r.expect(3, "player left"); return PlayerLeft{r.i32(1, 1, kMaxActor), r.boolean(2)};
    case Type::MasterChanged: r.expect(2, "master changed"); return MasterChanged{r.i32(1, 0, kMaxActor)};
    case Type::NicknameChanged:
      r.expect(3, "nickname changed");
      return NicknameChanged{r.i32(1, 1, kMaxActor), r.name(2, true)};
    case Type::RoomFlags: r.expect(3, "room flags"); return RoomFlags{r.boolean(1), r.boolean(2)};
    case Type::CallFrom:
      r.expect(5, "call");
      return CallFrom{r.i32(1, 1, kMaxActor), r.i32(2, 1, kIntMax), r.name(3), r.raw(4, msgpack::type::ARRAY, false)};
    case Type::SpawnFrom: {
      r.expect(11, "spawn");
      int owner = r.i32(1, 1, kMaxActor);
      return SpawnFrom{owner, readSpawnFields(r, 2, lim)};
    }
    case Type::StateFrom:
      r.expect(4, "state");
      return StateFrom{r.i32(1, 1, kMaxActor), r.i32(2, 1, kIntMax), r.raw(3, msgpack::type::ARRAY, false)};
    case Type::LoadSceneFrom: r.expect(2, "load scene"); return LoadSceneFrom{r.name(1)};
    case Type::Redirect: {
      r.expect(3, "redirect");
      // The host ends up in an address the phone connects to: nothing but a host name.
      Redirect m{r.text(1, kMaxRedirectHost, true), static_cast<std::uint16_t>(r.integer(2, 1, 65535))};
      if (!isRedirectHost(m.host)) throw Bad("field 1 is not a host name or address");
      return m;
    }
    case Type::Pong: r.expect(1, "pong"); return Pong{};
    default: throw Bad("unknown message type " + std::to_string(static_cast<int>(t)));
  }
}

// The byte ranges of the elements of the top-level array, which unpackOne has already
// found well formed and within the limits.
void elementSpans(std::span<const std::uint8_t> b, std::size_t n, const DecodeLimits& lim,
                  std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  // The header's length depends on the form used: one byte holds the marker and a count up to 15,
  // 0xdc is followed by a two-byte count, and 0xdd by a four-byte one. The first element starts
  // right after it.
  std::size_t off;
  std::uint8_t h = b[0];
  if ((h & 0xf0) == 0x90) off = 1;
  else if (h == 0xdc) off = 3;
  else if (h == 0xdd) off = 5;
  else throw Bad("not an array");
  spans.clear();
  spans.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t from = off;
    // Unpacked again only to learn where the element ends; the object is dropped. The zone holds
    // both passes until the decode is over.
    unpackAt(b, off, lim);
    spans.emplace_back(from, off);
  }
}

// The frame shared by the decoders: unpack, find the spans, then let read build the result. No
// exception derived from std::exception leaves it; the message goes to why, if given, and the
// result is empty.
template <class M, class F>
std::optional<M> decodeWith(std::span<const std::uint8_t> bytes, const DecodeLimits& lim, std::string* why, F read) {
  // Declared first so that it is destroyed last, after the objects that point into the zone.
  ZoneScope scope;
  try {
    msgpack::object obj = unpackOne(bytes, lim);
    Reader r(obj, lim, "message");
    if (r.size() == 0) throw Bad("empty array");
    // Kept per thread so that its capacity is reused. The Reader holds a pointer to it, so read
    // must not start another decode on the same thread.
    thread_local std::vector<std::pair<std::size_t, std::size_t>> spans;
    elementSpans(bytes, r.size(), lim, spans);
    r.setSpans(bytes.data(), &spans);
    return read(r, lim);
  } catch (const Bad& e) {
    if (why) *why = e.what();
  } catch (const std::exception& e) {
    if (why) *why = e.what();
  }
  return std::nullopt;
}

}  // namespace

Bytes encode(const ClientMessage& m) {
  Bytes out;
  Writer w(out);
  std::visit(ClientEncoder{w}, m);
  return out;
}

Bytes encode(const ServiceMessage& m) {
  Bytes out;
  encode(m, out);
  return out;
}

// Clears out but keeps its capacity, so a caller that passes the same buffer each time soon stops
// allocating.
void encode(const ServiceMessage& m, Bytes& out) {
  out.clear();
  Writer w(out);
  std::visit(ServiceEncoder{w}, m);
}

std::optional<ClientMessage> decodeClient(std::span<const std::uint8_t> bytes, const DecodeLimits& limits,
                                          std::string* why) {
  return decodeWith<ClientMessage>(bytes, limits, why, readClient);
}

bool decodeClient(std::span<const std::uint8_t> bytes, ClientMessage& out, const DecodeLimits& limits,
                  std::string* why) {
  // The bool only fills the template's result type. Success is whether the optional holds a value,
  // since a failed decode returns an empty one.
  return decodeWith<bool>(bytes, limits, why, [&](const Reader& r, const DecodeLimits& lim) {
           readClientInto(r, lim, out);
           return true;
         }).has_value();
}

std::optional<ServiceMessage> decodeService(std::span<const std::uint8_t> bytes, const DecodeLimits& limits,
                                            std::string* why) {
  return decodeWith<ServiceMessage>(bytes, limits, why, readService);
}

// Runs the unpacker over bytes meant to be relayed and, if it raises no error, returns a copy of
// them unchanged. The unpacked object is thrown away, so number formats stay as the sender wrote
// them.
std::optional<Raw> checkedRaw(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  ZoneScope scope;
  try {
    unpackOne(bytes, limits);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return Raw{Bytes(bytes.begin(), bytes.end())};
}

bool isSafeTemplatePath(std::string_view p) { return base::isSafeRelativePath(p); }

// Accepts characters, not addresses: it does not check that groups or octets make sense. An empty
// host passes, and the Redirect reader lets one through as well.
bool isRedirectHost(std::string_view host) {
  if (host.size() > kMaxRedirectHost) return false;
  auto all = [](std::string_view s, auto ok) { return std::all_of(s.begin(), s.end(), ok); };
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'; };
  // An IPv6 literal, bracketed or bare (two colons at least, so that no "host:port" passes
  // for one); otherwise a name or IPv4 address. A phone must be able to read back what it
  // is sent to: "x]:1" or "[" would leave it with an address it cannot connect to.
  if (!host.empty() && host.front() == '[') {
    // Drops the first and last characters, guarding the subtraction when the host is a lone
    // bracket. The next line then requires a closing bracket, something between the two, and at
    // least one colon in it.
    std::string_view inside = host.substr(1, host.size() >= 2 ? host.size() - 2 : 0);
    return host.size() > 2 && host.back() == ']' && inside.find(':') != std::string_view::npos && all(inside, hex);
  }
  // Any colon outside brackets means a bare IPv6 literal, so "host:80", with only one, is refused.
  if (host.find(':') != std::string_view::npos) return std::count(host.begin(), host.end(), ':') >= 2 && all(host, hex);
  return all(host, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '_';
  });
}

// Uppercase hex digits are refused, so a token has one spelling only.
bool isRejoinToken(std::string_view token) {
  if (token.size() != kRejoinTokenLength) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Walks the name one character at a time: the lead byte tells how many continuation bytes must
// follow. Lead bytes 0xC0 and 0xC1 are refused because they could only spell ASCII in two bytes,
// and those above 0xF4 because they lie past Unicode's end.
bool isCleanName(std::string_view name, std::size_t maxLength) {
  if (name.empty() || name.size() > maxLength) return false;
  // UTF-8 with no control characters: names are shown in lists and logs as they are.
  std::size_t i = 0;
  while (i < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    int extra;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) return false;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) extra = 1;
    else if ((c & 0xF0) == 0xE0) extra = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4) extra = 3;
    else return false;
    // Catches a sequence cut off by the end. In a name of 2 bytes, a two-byte lead at index 1
    // gives 1 + 1 >= 2 and is refused before the loop would read past it.
    if (i + extra >= name.size() && extra > 0) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
    i += 1 + extra;
  }
  return true;
}

// Makes text fit for one line of a log: printable characters stay as they are, while control
// characters and broken UTF-8 become visible escapes. Unlike isCleanName it refuses nothing, so it
// can take whatever bytes arrive.
std::string escapeText(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  auto escapeBytes = [&](std::size_t from, std::size_t n) {
    for (std::size_t k = from; k < from + n; ++k) {
      auto c = static_cast<unsigned char>(text[k]);
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  };
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c == '\t') out += "\\t";
      else if (c < 0x20 || c == 0x7f) escapeBytes(i, 1);
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    // One UTF-8 sequence: its length, then whether it is well formed and shortest.
    std::size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // Takes the payload bits of the lead byte; each continuation byte then adds six. For C3 A9
    // that is 3, then 3 * 64 + 0x29 = 0xE9.
    std::uint32_t cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = n != 0 && i + n <= text.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok) {
      // The smallest code point that needs n bytes, indexed by n. C0 80 decodes to 0, below the
      // 0x80 required for two bytes, so it counts as broken. Surrogates and values above 0x10FFFF
      // are refused too.
      static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= least[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (!ok) {
      // Only one byte is escaped, and reading resumes at the next, so a valid character right
      // after a stray lead byte is still shown.
      escapeBytes(i, 1);
      ++i;
      continue;
    }
    // ASCII was dealt with above, so the first test catches 0x80 to 0x9F. The others are the line
    // and paragraph separators and the marks that change text direction, which could break a log
    // line or reorder how it reads.
    bool control = cp < 0xA0 || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
                   (cp >= 0x2066 && cp <= 0x2069);
    // A valid but unwanted character is escaped whole, byte by byte: U+0085 comes out as \xC2\x85.
    if (control) escapeBytes(i, n);
    else out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace netproto
