// A Redirect as a phone hears it, followed as the phone follows it. The first two bytes
// are the port, the rest the host. A Redirect the phone's decoder takes must lead where
// it says: over ENet to that host (brackets off) and port, and over WebSocket to a url
// the link reads back as the same host (brackets on) and port at "/ws". Empty means the
// host already in use.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/address.h"
#include "net/ws_link.h"
#include "netproto/messages.h"

namespace np = netproto;
namespace net = engine::net;

namespace {

[[noreturn]] void fail(const char* what, const std::string& host) {
  std::fprintf(stderr, "redirect fuzz: %s (host '%s')\n", what, host.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  np::Redirect sent{std::string(reinterpret_cast<const char*>(data + 2), size - 2),
                    static_cast<std::uint16_t>((data[0] << 8) | data[1])};
  auto m = np::decodeService(np::encode(np::ServiceMessage{sent}));
  auto* heard = m ? std::get_if<np::Redirect>(&*m) : nullptr;
  if (!heard) return 0;
  if (heard->host != sent.host || heard->port != sent.port) fail("a Redirect changed on the wire", sent.host);

  np::ConnectionSettings enet;
  enet.host = "10.0.0.9";
  enet.port = 5057;
  auto next = net::redirectedSettings(enet, heard->host, heard->port);
  const std::string expected = heard->host.empty() ? enet.host : net::unbracketed(heard->host);
  if (next.host != expected || next.port != heard->port) fail("ENet is sent elsewhere", heard->host);

  for (const char* url : {"ws://10.0.0.9:5057/ws", "ws://[::1]:5057/ws"}) {
    np::ConnectionSettings ws = enet;
    ws.host = url;
    auto to = net::parseWebSocketHost(net::redirectedSettings(ws, heard->host, heard->port));
    if (!to) fail("a WebSocket phone cannot read where it is sent", heard->host);
    auto own = net::parseWebSocketHost(ws);
    const std::string host = heard->host.empty() ? own->host : net::bracketed(heard->host);
    if (to->host != host || to->port != heard->port || to->path != "/ws")
      fail("a WebSocket phone is sent elsewhere", heard->host);
  }
  return 0;
}
