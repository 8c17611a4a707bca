/*
 * Works out which client address a connection stands for when it may come through a trusted proxy.
 * Networks from the settings file go through TrustedProxies::add into nets_, and forwardedClient
 * asks contains about the remote address first, then about each header entry from the right. Both
 * sides pass through parseAddress, so stored networks and looked-up addresses have the same byte
 * form.
 */
#include "server/web_forwarded.h"

#include "server/settings_file.h"

#include <boost/asio/ip/address.hpp>
#include <nlohmann/json.hpp>
#include <optional>

namespace server {

namespace {

// Network byte order; an IPv4 address fills the first four bytes and leaves the rest zero.
struct Parsed {
  std::array<std::uint8_t, 16> bytes{};
  bool v4 = false;
};

// Strict: an address as inet_pton reads it, nothing around it (no port, no brackets).
std::optional<Parsed> parseAddress(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  boost::system::error_code ec;
  auto a = boost::asio::ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  Parsed p;
  // An IPv4 client on a dual-stack socket shows up as a mapped IPv6 address; unwrapped here, it
  // still matches IPv4 networks.
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6());
  if (a.is_v4()) {
    auto b = a.to_v4().to_bytes();
    std::copy(b.begin(), b.end(), p.bytes.begin());
    p.v4 = true;
  } else {
    p.bytes = a.to_v6().to_bytes();
  }
  return p;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool TrustedProxies::add(std::string_view text, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "'" + std::string(text) + "' is not a proxy address: " + why;
    return false;
  };
  std::string_view addr = text;
  std::optional<int> prefix;
  if (auto slash = text.find('/'); slash != std::string_view::npos) {
    addr = text.substr(0, slash);
    std::string_view digits = text.substr(slash + 1);
    // Three digits at most keep n within 999, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 3) return fail("the prefix must be a number of bits");
    int n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return fail("the prefix must be a number of bits");
      n = n * 10 + (c - '0');
    }
    prefix = n;
  }
  auto p = parseAddress(addr);
  if (!p) return fail("want ADDR or ADDR/PREFIX, e.g. 127.0.0.1 or 10.0.0.0/8");
  // Counted after unwrapping: a mapped IPv6 address takes a prefix of at most 32, not 128.
  int bits = p->v4 ? 32 : 128;
  if (prefix && *prefix > bits) return fail("a prefix of at most " + std::to_string(bits) + " bits");
  Net net;
  net.v4 = p->v4;
  net.prefix = prefix.value_or(bits);
  net.bytes = p->bytes;
  nets_.push_back(net);
  return true;
}

// Text that does not parse is in no network, and an empty list contains nothing.
bool TrustedProxies::contains(std::string_view address) const {
  auto p = parseAddress(address);
  if (!p) return false;
  for (const Net& n : nets_) {
    if (n.v4 != p->v4) continue;
    int whole = n.prefix / 8, rest = n.prefix % 8;
    bool inside = std::equal(n.bytes.begin(), n.bytes.begin() + whole, p->bytes.begin());
    if (inside && rest > 0) {
      // A /12 gives whole 1, rest 4 and mask 0xf0: second bytes 0x10 and 0x1f match, 0x20 does
      // not. Masking both sides ignores host bits left in the configured address.
      auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
      inside = (n.bytes[static_cast<std::size_t>(whole)] & mask) == (p->bytes[static_cast<std::size_t>(whole)] & mask);
    }
    if (inside) return true;
  }
  return false;
}

ForwardedFor forwardedClient(const TrustedProxies& proxies, std::string_view remote, const std::string* header) {
  ForwardedFor out;
  out.address = std::string(remote);
  // The header counts only when the peer itself is a trusted proxy; otherwise any client could
  // name its own address.
  if (!proxies.contains(remote)) return out;
  if (!header || trim(*header).empty()) {
    out.status = ForwardedFor::Status::Missing;
    return out;
  }
  // From the right: each entry was written by the hop before it. Trusted hops are passed
  // over; the first one that is not trusted is the client. What lies left of it was
  // written by the client itself and is not looked at.
  std::string_view rest = *header;
  std::string leftmost;
  while (true) {
    auto comma = rest.rfind(',');
    std::string_view entry = trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    if (!parseAddress(entry)) {
      // An entry that is empty or carries a port ends the walk, and address stays the remote one.
      out.status = ForwardedFor::Status::Malformed;
      return out;
    }
    if (!proxies.contains(entry)) {
      out.status = ForwardedFor::Status::Forwarded;
      out.address = std::string(entry);
      return out;
    }
    leftmost = std::string(entry);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(0, comma);
  }
  // Every hop is a trusted one (a client inside the proxies' own network): the first.
  out.status = ForwardedFor::Status::Forwarded;
  out.address = leftmost;
  return out;
}

bool loadTrustedProxies(const std::string& path, TrustedProxies& proxies, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  auto file = readSettingsObject(path, error);
  if (!file) return false;
  const nlohmann::json& doc = *file;
  auto it = doc.find("trustedProxies");
  // Without the key the caller's list stays as it was; an empty array replaces it with none.
  if (it == doc.end()) return true;
  if (!it->is_array()) return fail("\"trustedProxies\" must be an array of addresses");
  // Filled apart and copied over only at the end, so one bad entry leaves proxies unchanged.
  TrustedProxies read;
  for (const auto& v : *it) {
    std::string why;
    if (!v.is_string()) return fail("\"trustedProxies\" must be an array of addresses");
    if (!read.add(v.get<std::string>(), &why)) return fail("\"trustedProxies\": " + why);
  }
  proxies = read;
  return true;
}

}  // namespace server
