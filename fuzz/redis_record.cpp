// What the room service reads from Redis and from its settings files. The first byte
// picks what the rest is:
//   0 a message of the change channel: every record taken is one a phone accepts, and
//     encodes to a record that decodes to the same;
//   1 a record of the lobby hash, under the name before the first zero byte;
//   2 a location of the rooms hash: one taken encodes to the same text;
//   3 a Redirect's host and port (the port in the first two bytes): one a phone takes
//     comes back from the wire as it went;
//   4 the service's settings file, 5 the shipped connection settings: read or refused,
//     never more.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "netproto/messages.h"
#include "netproto/settings.h"
#include "server/redis_record.h"
#include "server/room_service.h"

namespace np = netproto;
namespace rr = server::redis_record;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "redis record fuzz: %s\n", what);
  std::abort();
}

std::string tempFile(std::string_view body) {
  static std::string path = "/tmp/redis_record_fuzz_" + std::to_string(::getpid()) + ".json";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(body.data(), static_cast<std::streamsize>(body.size()));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 6) {
    case 0: {
      rr::Changes m;
      if (!rr::decodeChanges(rest, m)) return 0;
      for (auto& c : m.records) {
        if (!rr::phoneAccepts(c.entry)) fail("a record a phone would refuse was taken");
        if (!c.entry.removed && !rr::phoneAcceptsRedirect(c.at.host, c.at.port)) fail("a record with no usable address");
        rr::Changes again;
        if (!rr::decodeChanges(rr::encodeHeader(m.origin) + rr::encodeRecord(c.entry, c.at), again) ||
            again.records.size() != 1 || !(again.records[0].entry == c.entry) || !(again.records[0].at == c.at))
          fail("a record taken does not come back the same");
      }
      return 0;
    }
    case 1: {
      auto zero = rest.find('\0');
      if (zero == std::string_view::npos) return 0;
      auto c = rr::decodeLobbyRecord(rest.substr(0, zero), rest.substr(zero + 1));
      if (c && (c->entry.name != rest.substr(0, zero) || c->entry.removed)) fail("a lobby record under another name");
      if (c && !rr::phoneAccepts(c->entry)) fail("a lobby record a phone would refuse was taken");
      return 0;
    }
    case 2: {
      auto at = rr::decodeLocation(rest);
      if (at && rr::encodeLocation(*at) != rest) fail("a location does not encode to its own text");
      return 0;
    }
    case 3: {
      if (rest.size() < 2) return 0;
      auto port = static_cast<std::uint16_t>((static_cast<unsigned char>(rest[0]) << 8) | static_cast<unsigned char>(rest[1]));
      std::string host(rest.substr(2));
      bool taken = rr::phoneAcceptsRedirect(host, port);
      if (taken != (np::isRedirectHost(host) && port != 0)) fail("a Redirect is taken by other rules than the phones'");
      return 0;
    }
    case 4: {
      server::ServiceSettings s;
      std::string why;
      if (server::loadServiceSettings(tempFile(rest), s, &why)) {
        if (s.maxPeers < 1 || s.maxPeers > 4095 || s.helloSeconds <= 0 || s.appId.empty())
          fail("settings out of their range were read");
      } else if (why.empty()) {
        fail("a refused settings file without a reason");
      }
      return 0;
    }
    default: {
      (void)np::loadConnectionSettings(tempFile(rest));
      return 0;
    }
  }
}
