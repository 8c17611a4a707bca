#pragma once
// The wire protocol between a phone and the room service.
//
// Every message is one msgpack array [type, ...]. The hello carries the protocol
// version and the application identity; a service that does not speak that version or
// serve that application refuses with a reason. Decoders check the type and size of
// every field and the bounds of every length before anything is used; a message that
// does not fit is rejected whole, with the reason for the counters and the log.
//
// Values the service relays without looking inside (call arguments, state, spawn data,
// room properties) travel as Raw: one well-formed msgpack value.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "netproto/settings.h"

namespace netproto {

using Bytes = std::vector<std::uint8_t>;

// One msgpack value, already checked to be well formed and within the limits.
struct Raw {
  Bytes bytes;  // empty means nil
  bool operator==(const Raw&) const = default;
};

enum class Type : std::uint8_t {
  // phone to service
  Hello = 1,
  JoinLobby = 2,
  LeaveLobby = 3,
  CreateRoom = 4,
  JoinRoom = 5,
  LeaveRoom = 6,
  SetNickname = 7,
  SetRoomFlags = 8,
  Call = 9,
  Spawn = 10,
  State = 11,
  LoadScene = 12,
  Rejoin = 13,
  Ping = 14,
  // service to phone
  Welcome = 64,
  Refused = 65,
  Error = 66,
  LobbyJoined = 67,
  LobbyLeft = 68,
  RoomList = 69,
  JoinedRoom = 70,
  JoinFailed = 71,
  LeftRoom = 72,
  PlayerEntered = 73,
  PlayerLeft = 74,
  MasterChanged = 75,
  NicknameChanged = 76,
  RoomFlags = 77,
  CallFrom = 78,
  SpawnFrom = 79,
  StateFrom = 80,
  LoadSceneFrom = 81,
  Redirect = 82,
  Pong = 83,
};

// Targets of a call, as sent.
enum class CallTarget : std::uint8_t { All = 0, Others = 1, MasterClient = 2 };

// Codes of JoinFailed and Error.
enum class ErrorCode : std::uint8_t {
  NameTaken = 1,
  NoSuchRoom = 2,
  RoomFull = 3,
  RoomClosed = 4,
  InvalidRequest = 5,
  NotAllowed = 6,
  RateLimited = 7,
  Malformed = 8,
};

// Scene views have ids 1..kSceneViewIds-1; a spawned view's id lies in the range of its
// owner's actor number: actor * kViewsPerActor .. actor * kViewsPerActor + kViewsPerActor-1.
inline constexpr int kSceneViewIds = 1000;
inline constexpr int kViewsPerActor = 1000;
inline constexpr int kMaxActor = 2'000'000;

// The secret a player is given with its place in a room (hex digits); a rejoin after a
// lost connection hands it back to prove it is the same player.
inline constexpr std::size_t kRejoinTokenLength = 32;

// How the refusal of a connection whose hello did not arrive in time begins. It is a
// handshake lost on a bad link rather than an answer to the phone, which tries again.
inline constexpr std::string_view kNoHelloRefusal = "no hello within";

// ---- phone to service ----
struct Hello {
  int version = 0;
  std::string appId;
  std::string nickname;
};
struct JoinLobby {};
struct LeaveLobby {};
struct CreateRoom {
  std::string name;
  int maxPlayers = 0;
  bool visible = true;
  bool open = true;
  Raw properties;  // a map of string keys, or nil
};
struct JoinRoom {
  std::string name;
};
struct LeaveRoom {
  bool becomeInactive = false;
};
struct SetNickname {
  std::string nickname;
};
struct SetRoomFlags {
  bool open = true;
  bool visible = true;
};
struct Call {
  int viewId = 0;
  CallTarget target = CallTarget::All;
  std::string method;
  Raw args;  // an array
};
struct Spawn {
  std::string path;
  int firstViewId = 0;
  int viewCount = 0;
  float x = 0, y = 0, z = 0, rotation = 0;
  int group = 0;
  Raw data;  // an array
};
struct State {
  int viewId = 0;
  Raw values;  // an array
};
struct LoadScene {
  std::string name;
};
// Back into a place kept after a lost connection: the room, the actor number and the
// token that came with the place.
struct Rejoin {
  std::string room;
  int actor = 0;
  std::string token;
};

// "Still there?": a phone whose link has no keep-alive of its own sends it when it has
// sent nothing for a while, and the service answers at once, so that both ends hear from
// each other even when the match is quiet.
struct Ping {};

using ClientMessage = std::variant<Hello, JoinLobby, LeaveLobby, CreateRoom, JoinRoom, LeaveRoom, SetNickname,
                                   SetRoomFlags, Call, Spawn, State, LoadScene, Rejoin, Ping>;

// ---- service to phone ----
struct Welcome {
  int version = kProtocolVersion;
};
struct Refused {
  std::string reason;
};
struct Error {
  ErrorCode code = ErrorCode::InvalidRequest;
  std::string message;
};
struct LobbyJoined {};
struct LobbyLeft {};
struct RoomEntry {
  std::string name;
  bool open = true;
  bool visible = true;
  bool removed = false;
  int playerCount = 0;
  int maxPlayers = 0;
  bool operator==(const RoomEntry&) const = default;
};
struct RoomList {
  std::vector<RoomEntry> rooms;
};
struct PlayerEntry {
  int actor = 0;
  std::string nickname;
  bool inactive = false;
};
struct JoinedRoom {
  bool created = false;
  std::string name;
  int maxPlayers = 0;
  bool open = true;
  bool visible = true;
  Raw properties;
  int localActor = 0;
  int masterActor = 0;
  std::vector<PlayerEntry> players;  // join order
  std::string rejoinToken;           // for this player alone; empty when the service gives none
};
struct JoinFailed {
  bool create = false;
  ErrorCode code = ErrorCode::InvalidRequest;
  std::string message;
};
struct LeftRoom {};
struct PlayerEntered {
  int actor = 0;
  std::string nickname;
};
struct PlayerLeft {
  int actor = 0;
  bool inactive = false;  // keeps its place and objects; a later PlayerLeft without it removes them
};
struct MasterChanged {
  int actor = 0;
};
struct NicknameChanged {
  int actor = 0;
  std::string nickname;
};
struct RoomFlags {
  bool open = true;
  bool visible = true;
};
struct CallFrom {
  int sender = 0;
  int viewId = 0;
  std::string method;
  Raw args;
};
struct SpawnFrom {
  int owner = 0;
  Spawn spawn;
};
struct StateFrom {
  int sender = 0;
  int viewId = 0;
  Raw values;
};
struct LoadSceneFrom {
  std::string name;
};
// "Connect there and ask again": the room asked for lives (or is to be made) on another
// server. An empty host is the one the phone used already; the port is UDP, and TCP for
// WebSocket phones.
struct Redirect {
  std::string host;
  std::uint16_t port = 0;
};
// The answer to a Ping.
struct Pong {};
// The longest host a redirect may name (a DNS name's limit).
inline constexpr std::size_t kMaxRedirectHost = 253;

using ServiceMessage =
    std::variant<Welcome, Refused, Error, LobbyJoined, LobbyLeft, RoomList, JoinedRoom, JoinFailed, LeftRoom,
                 PlayerEntered, PlayerLeft, MasterChanged, NicknameChanged, RoomFlags, CallFrom, SpawnFrom, StateFrom,
                 LoadSceneFrom, Redirect, Pong>;

// Bounds a decoder holds every message to.
struct DecodeLimits {
  std::size_t maxBytes = 16 * 1024;
  std::size_t maxArray = 1024;   // elements of any array
  std::size_t maxMap = 256;      // entries of any map
  std::size_t maxString = 1024;  // bytes of any string or binary
  std::size_t maxDepth = 8;
  std::size_t maxName = 64;      // room names, nicknames, method names, scene names
  std::size_t maxPath = 256;     // template paths
};

Bytes encode(const ClientMessage& m);
Bytes encode(const ServiceMessage& m);
// Into out, replacing what it held: a buffer kept across calls keeps its capacity.
void encode(const ServiceMessage& m, Bytes& out);

// nullopt when the bytes do not make a message of that direction; why says what was wrong.
std::optional<ClientMessage> decodeClient(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = {},
                                          std::string* why = nullptr);
// Into out: a state or a call reuses the buffers of the one out held, so that a stream of
// them costs no allocation. False (out unspecified) when decodeClient would give nullopt.
bool decodeClient(std::span<const std::uint8_t> bytes, ClientMessage& out, const DecodeLimits& limits = {},
                  std::string* why = nullptr);
std::optional<ServiceMessage> decodeService(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = {},
                                            std::string* why = nullptr);

// A Raw from a msgpack encoding that is checked against the limits; nullopt if it is not
// exactly one well-formed value.
std::optional<Raw> checkedRaw(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = {});

// A template path that stays inside its folder: relative, no "..", no empty segments,
// no backslashes or control characters.
bool isSafeTemplatePath(std::string_view path);
// A name that is printable UTF-8 text without control characters, 1..maxLength bytes.
bool isCleanName(std::string_view name, std::size_t maxLength);
// Text a peer chose, made safe for a log line or a screen: control characters (C0, DEL,
// C1), line and paragraph separators, bidirectional overrides and bytes that are not
// UTF-8 become \n, \r, \t or \xNN; everything else stays as it is. Backslashes are
// kept, so escaping escaped text changes nothing and layers may each apply it.
std::string escapeText(std::string_view text);
// A host name or IP address a redirect may name: letters, digits, '.', '-', '_', or an
// IPv6 literal (bracketed, or bare with two colons at least); at most kMaxRedirectHost
// bytes. Empty is allowed (the same host).
bool isRedirectHost(std::string_view host);
// Exactly kRejoinTokenLength lower-case hex digits.
bool isRejoinToken(std::string_view token);

}  // namespace netproto
