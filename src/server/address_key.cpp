/*
 * Parses the text as IPv6 and prints a key from its bytes; text that does not parse so, plain IPv4
 * included, comes back unchanged.
 */
#include "server/address_key.h"

#include <arpa/inet.h>

#include <cstring>

namespace server {

std::string addressKey(std::string_view address) {
  std::string text(address);
  // A zone ("fe80::1%eth0") names the link, not the host.
  std::string bare = text.substr(0, text.find('%'));
  unsigned char a[16];
  if (inet_pton(AF_INET6, bare.c_str(), a) != 1) return text;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char out[INET6_ADDRSTRLEN + 4];
  if (std::memcmp(a, kMapped, sizeof kMapped) == 0) {
    if (!inet_ntop(AF_INET, a + 12, out, sizeof out)) return text;
    return out;
  }
  // Clearing the low 64 bits gives every address of one /64 the same key.
  std::memset(a + 8, 0, 8);
  if (!inet_ntop(AF_INET6, a, out, INET6_ADDRSTRLEN)) return text;
  return std::string(out) + "/64";
}

}  // namespace server
