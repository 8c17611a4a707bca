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
  // Counted under the client first, so a client that already holds its share is refused
  // with the connection still counted where it was.
  if (!address.empty() && limit > 0) {
    if (!perAddress->addWithin(address, limit)) return false;
  } else {
    perAddress->add(address);
  }
  perAddress->remove(it->second.address);
  it->second.address = address;
  return true;
}

}  // namespace server::web
