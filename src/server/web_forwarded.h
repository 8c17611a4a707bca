#pragma once
// Who a request behind a reverse proxy comes from. A proxy (nginx in front of the web
// port) makes every phone arrive from its own address; it names the phone in
// X-Forwarded-For, appending the address it took the connection from to whatever the
// client sent. Only the proxies the operator named are believed: from anyone else the
// header is ignored (a phone could write any address into it), and of the list only the
// part the trusted proxies wrote counts, read from the right: the right-most address
// that is not itself a trusted proxy is the client.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// The proxies to believe: addresses and networks ("203.0.113.7", "10.0.0.0/8",
// "2001:db8::/32"). An IPv4 address written as IPv6 (::ffff:a.b.c.d) matches as IPv4.
class TrustedProxies {
 public:
  // False, with the reason, for text that is no ADDR[/PREFIX].
  bool add(std::string_view text, std::string* error = nullptr);
  // Whether the text is an address inside one of the networks (false for non-addresses).
  bool contains(std::string_view address) const;
  bool empty() const { return nets_.empty(); }

 private:
  struct Net {
    std::array<std::uint8_t, 16> bytes{};
    int prefix = 0;  // bits
    bool v4 = false;
  };
  std::vector<Net> nets_;
};

struct ForwardedFor {
  enum class Status {
    Direct,     // the connection is not from a trusted proxy: its own address, header ignored
    Forwarded,  // the client the trusted proxies named
    Missing,    // a trusted proxy sent no header: the proxy's own address
    Malformed,  // a trusted proxy sent one that is not a list of addresses: the proxy's own address
  };
  Status status = Status::Direct;
  std::string address;  // the address to count the connection under
};

// remote: the address the connection came from. header: the X-Forwarded-For values in
// the order they came, several header lines joined with ','; nullptr when there was none.
ForwardedFor forwardedClient(const TrustedProxies& proxies, std::string_view remote, const std::string* header);

// The "trustedProxies" list of a settings file (an array of ADDR[/PREFIX] strings); a
// file without that key leaves proxies as they are. False, with the reason, when the
// file cannot be read or the list is not one.
bool loadTrustedProxies(const std::string& path, TrustedProxies& proxies, std::string* error);

}  // namespace server
