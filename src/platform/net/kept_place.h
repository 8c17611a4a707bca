#pragma once
// KeptPlace: where this phone's place in a room is written down so that it outlives the
// program, for a page that is reloaded in the middle of a match: the service, the room,
// the actor number and the rejoin token. In the browser it lives in the tab's
// sessionStorage (gone with the tab, never shared with another tab); the desktop keeps
// nothing. The token is a secret: it is stored for this tab only and never logged.
#include <memory>
#include <optional>
#include <string>

namespace engine::net {

struct PlaceTicket {
  std::string service;  // the address the place was had through, as addressText names it
  std::string room;
  int actor = 0;
  std::string token;
  // The scene the phone last loaded while in the room (empty: none yet), so that a
  // reloaded page knows where the room's match is played.
  std::string scene{};
};

class KeptPlace {
 public:
  virtual ~KeptPlace() = default;
  virtual void keep(const PlaceTicket& ticket) = 0;
  // The ticket written down, if any and well formed (a damaged one is forgotten).
  virtual std::optional<PlaceTicket> kept() = 0;
  virtual void forget() = 0;
};

// The tab's sessionStorage in the browser; a store that keeps nothing on the desktop.
std::unique_ptr<KeptPlace> makeTabPlace();
// For tests and tools: kept in memory, as long as the object lives.
std::unique_ptr<KeptPlace> makeMemoryPlace();

// The ticket as one line of text, and back (nullopt for anything that is not one).
std::string encodeTicket(const PlaceTicket& ticket);
std::optional<PlaceTicket> decodeTicket(const std::string& text);

}  // namespace engine::net
