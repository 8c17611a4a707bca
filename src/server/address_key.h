#pragma once
// The key that per-address limits count connections under. An IPv4 address is its own
// key; an IPv6 address counts by its /64, the block one subscriber line or one host is
// handed (anyone holding one address holds its whole /64 and could rotate through it);
// an IPv4 address written as IPv6 (::ffff:a.b.c.d) counts as the IPv4 one.
#include <string>
#include <string_view>

namespace server {

// Text in, text out: "203.0.113.7" -> "203.0.113.7", "2001:db8:1:2:a:b:c:d" -> "2001:db8:1:2::/64".
// Text that is no IP address is returned as it is.
std::string addressKey(std::string_view address);

}  // namespace server
