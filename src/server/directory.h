#pragma once
// RoomDirectory: where every room of a deployment lives, and what its lobby lists.
//
// A service alone keeps its rooms to itself and needs none. Several workers of one
// process share one in-memory directory; several processes (nodes) share one through
// Redis. Each worker's RoomService talks to the directory for the names it creates, the
// rooms it cannot find at home, the lobby's first list and the lobby's changes; the rooms
// themselves (members, relaying) never leave their worker.
//
// Every method may be called from any worker's thread at once; an implementation guards
// its own state. None of them may block for long: a worker's relaying waits while it runs.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "netproto/messages.h"

namespace server {

// Where a room lives, and where its players are sent to reach it.
struct RoomLocation {
  std::string node;        // the node's name; empty for a process on its own
  int worker = 0;          // the worker inside that node
  std::string host;        // the address clients reach it at; empty: the one they used already
  std::uint16_t port = 0;  // its UDP port (and TCP port, where it serves browsers)
  bool operator==(const RoomLocation&) const = default;
};

class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;

  enum class Claim { Claimed, Taken, Unavailable };
  // Reserves a room name for a room about to be created at `at`. Taken when any worker or
  // node holds it; Unavailable when the directory cannot be asked (the room is then not
  // created: a name may not be given twice).
  virtual Claim claim(const std::string& name, const RoomLocation& at) = 0;
  // The same without waiting, for a directory whose answer takes a trip: true when the
  // claim is under way, its answer to come from takeClaims; false when this directory
  // answers at once (ask claim then).
  virtual bool claimLater(const std::string& /*name*/, const RoomLocation& /*at*/) { return false; }
  // The answers to the claims of `at` that claimLater started, since the last call.
  virtual void takeClaims(const RoomLocation& /*at*/, std::vector<std::pair<std::string, Claim>>& /*out*/) {}

  // The lobby entries of rooms at `at` that changed since its last call. An entry with
  // `removed` set releases its name. Hidden rooms are published too (visible false): they
  // keep their names and can be joined by name, but are never listed.
  virtual void publish(const RoomLocation& at, const std::vector<netproto::RoomEntry>& changed) = 0;

  // Where a room lives; nullopt when no worker or node has it.
  virtual std::optional<RoomLocation> find(const std::string& name) = 0;

  // Every visible room of the deployment, for a peer that has just joined a lobby.
  virtual void listing(std::vector<netproto::RoomEntry>& out) = 0;

  // The lobby changes of every worker and node (`at`'s own included) since `at` last
  // asked, in the order they were published; out is appended to.
  virtual void takeChanges(const RoomLocation& at, std::vector<netproto::RoomEntry>& out) = 0;

  // Forgets every room of `at` (a worker or node that stops), telling every lobby.
  virtual void withdraw(const RoomLocation& at) = 0;
};

}  // namespace server
