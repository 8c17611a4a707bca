/*
 * Parses, prints and rewrites the addresses of the room service. Plain hosts go through
 * splitHostPort and the bracket helpers, which keep an IPv6 literal's colons apart from the
 * port's; WebSocket urls are recognised by their scheme and otherwise kept as text. The redirect
 * functions build on both, taking from the link in use whatever the redirect leaves out.
 */
#include "net/address.h"

#include <algorithm>
#include <charconv>

#ifdef __EMSCRIPTEN__
#include "net/web_socket_link.h"
#endif

namespace engine::net {

namespace {

// The whole text must be digits: "80x" stops at the x and fails, and "70000" parses but is out of
// range.
std::optional<std::uint16_t> portOf(std::string_view digits) {
  unsigned port = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

std::optional<HostPort> splitHostPort(std::string_view text, std::uint16_t defaultPort) {
  if (text.empty()) return std::nullopt;
  HostPort hp{std::string(), defaultPort};
  if (text.front() == '[') {
    std::size_t close = text.find(']');
    // A close at 1 is "[]", a bracket with no host in it.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    hp.host = std::string(text.substr(0, close + 1));
    std::string_view after = text.substr(close + 1);
    if (after.empty()) return hp;
    if (after.front() != ':') return std::nullopt;
    auto port = portOf(after.substr(1));
    if (!port) return std::nullopt;
    hp.port = *port;
    return hp;
  }
  // Two colons or more cannot be host:port, so "::1:80" is taken whole as a host and keeps the
  // default port.
  if (std::count(text.begin(), text.end(), ':') > 1) {
    // A bare IPv6 literal: every colon is its own.
    hp.host = bracketed(text);
    return hp;
  }
  std::size_t colon = text.find(':');
  hp.host = std::string(text.substr(0, colon));
  // Catches ":80". Without a colon, substr up to npos has taken the whole text.
  if (hp.host.empty()) return std::nullopt;
  if (colon == std::string_view::npos) return hp;
  auto port = portOf(text.substr(colon + 1));
  if (!port) return std::nullopt;
  hp.port = *port;
  return hp;
}

std::string bracketed(std::string_view host) {
  // A host already in brackets passes through unchanged, so applying this twice is harmless.
  if (host.find(':') == std::string_view::npos || (!host.empty() && host.front() == '[')) return std::string(host);
  return "[" + std::string(host) + "]";
}

std::string unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

std::string hostPortText(std::string_view host, std::uint16_t port) {
  return bracketed(host) + ":" + std::to_string(port);
}

bool isWebSocketHost(std::string_view host) { return host.rfind("ws://", 0) == 0 || host.rfind("wss://", 0) == 0; }

std::string addressText(const netproto::ConnectionSettings& settings) {
  // With a scheme, the url stands alone and settings.port is not shown.
  if (settings.host.find("://") != std::string::npos) return settings.host;
  return hostPortText(settings.host, settings.port);
}

std::string browserServiceUrl(std::string_view settingsHost, std::string_view serviceParam, std::string_view pageHost,
                              bool secure) {
  if (isWebSocketHost(settingsHost)) return std::string(settingsHost);
  std::string scheme = secure ? "wss://" : "ws://";
  if (!serviceParam.empty()) {
    if (isWebSocketHost(serviceParam)) return std::string(serviceParam);
    return scheme + std::string(serviceParam) + (serviceParam.find('/') == std::string_view::npos ? "/ws" : "");
  }
  return scheme + std::string(pageHost) + "/ws";
}

std::string redirectedWebSocketUrl(std::string_view url, std::string_view host, std::uint16_t port) {
  std::size_t schemeEnd = url.find("://");
  std::string scheme = schemeEnd == std::string_view::npos ? "ws" : std::string(url.substr(0, schemeEnd));
  std::string h = bracketed(host);
  if (h.empty() && schemeEnd != std::string_view::npos) {
    std::string_view authority = url.substr(schemeEnd + 3);
    // Without a slash find gives npos, which min turns into the full length.
    authority = authority.substr(0, std::min(authority.find('/'), authority.size()));
    if (auto hp = splitHostPort(authority, port)) h = hp->host;
  }
  return scheme + "://" + h + ":" + std::to_string(port) + "/ws";
}

netproto::ConnectionSettings redirectedSettings(const netproto::ConnectionSettings& used, const std::string& host,
                                                std::uint16_t port) {
  netproto::ConnectionSettings next = used;
  next.port = port;
#ifdef __EMSCRIPTEN__
  // The page's own address (or the one it was told) is the host used.
  next.host = redirectedWebSocketUrl(webServiceUrl(used), host, port);
#else
  // An empty host matches neither branch for a plain link, so only the port changes.
  if (isWebSocketHost(used.host)) next.host = redirectedWebSocketUrl(used.host, host, port);
  else if (!host.empty()) next.host = unbracketed(host);
#endif
  return next;
}

}  // namespace engine::net
