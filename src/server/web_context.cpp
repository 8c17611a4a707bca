// The per-address counts of the web port's connections, as a trusted proxy's requests
// tell whose each connection is.
#include "server/address_key.h"
#include "server/web_context.h"

namespace server::web {

std::string Context::doorKey(const std::string& remote) const {
  if (settings.trustedProxies.contains(remote)) return std::string();
  return addressKey(remote);
}

bool Context::rekey(std::uint64_t key, const std::string& address) {
  auto it = connections.find(key);
  if (it == connections.end() || it->second.address == address) return true;
  int limit = service.settings().maxPeersPerAddress;
  auto held = perAddress.find(address);
  if (limit > 0 && !address.empty() && held != perAddress.end() && held->second >= limit) return false;
  auto old = perAddress.find(it->second.address);
  if (old != perAddress.end() && --old->second <= 0) perAddress.erase(old);
  ++perAddress[address];
  it->second.address = address;
  return true;
}

}  // namespace server::web
