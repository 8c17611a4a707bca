// The wire protocol both ways. The first byte picks what the rest is:
//   0 a phone's message, 1 a service message: whatever decodes must encode to bytes that
//     decode again and encode to the same bytes;
//   2 text a peer chose: escaped, it holds no control character and escaping it again
//     changes nothing;
//   3 a UDP datagram as the service's ENet host sees it: reading its announced sizes stays
//     inside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "netproto/messages.h"
#include "server/enet_server.h"

namespace np = netproto;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "protocol fuzz: %s\n", what);
  std::abort();
}

template <class Message, class Decode>
void roundTrip(std::span<const std::uint8_t> bytes, Decode decode) {
  np::DecodeLimits limits;
  limits.maxBytes = 8 * 1024;
  auto first = decode(bytes, limits);
  if (!first) return;
  np::Bytes once = np::encode(*first);
  // Encoding may widen a field (an integer coordinate goes out as a float), never the
  // strings, arrays or maps the other limits bound.
  np::DecodeLimits wider = limits;
  wider.maxBytes = 4 * limits.maxBytes;
  auto second = decode(once, wider);
  if (!second) fail("an encoded message does not decode");
  if (second->index() != first->index()) fail("the message type changed");
  if (np::encode(*second) != once) fail("decode and encode do not give the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      roundTrip<np::ClientMessage>(rest, [](auto b, const np::DecodeLimits& l) { return np::decodeClient(b, l); });
      break;
    case 1:
      roundTrip<np::ServiceMessage>(rest, [](auto b, const np::DecodeLimits& l) { return np::decodeService(b, l); });
      break;
    case 2: {
      std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
      std::string once = np::escapeText(text);
      for (unsigned char c : once)
        if (c < 0x20 || c == 0x7f) fail("a control character got through");
      if (np::escapeText(once) != once) fail("escaping twice changed the text");
      break;
    }
    case 3: {
      std::uint16_t peer = 0;
      std::uint8_t session = 0;
      std::size_t n = server::largestAnnouncedMessage(rest.data(), rest.size(), &peer, &session);
      if (n > 0xFFFFFFFFull) fail("an announced size beyond 32 bits");
      if (session > 3) fail("a session beyond two bits");
      break;
    }
  }
  return 0;
}
