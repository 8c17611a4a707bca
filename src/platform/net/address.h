#pragma once
// Where the room service is: the "host[:port]" text of settings and redirects (an IPv6
// literal in brackets, so that its colons are not taken for the port's), the text a log
// line or an error names a service by, and where a redirect leads from the link in use.
// Every link and the client facility read and write addresses through here only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "netproto/settings.h"

namespace engine::net {

struct HostPort {
  std::string host;  // an IPv6 literal in brackets: "[::1]"
  std::uint16_t port = 0;
};

// "h", "h:80", "[::1]", "[::1]:80", or a bare IPv6 literal ("::1", which cannot carry a
// port). nullopt for an empty host, an unclosed bracket or a port outside 1..65535.
std::optional<HostPort> splitHostPort(std::string_view text, std::uint16_t defaultPort);
// "::1" -> "[::1]"; names and IPv4 addresses stay as they are.
std::string bracketed(std::string_view host);
// "[::1]" -> "::1", what resolvers take.
std::string unbracketed(std::string_view host);
// "h:80", "[::1]:80".
std::string hostPortText(std::string_view host, std::uint16_t port);

// True for a host that names a WebSocket service ("ws://" or "wss://").
bool isWebSocketHost(std::string_view host);
// How logs and errors name the service of these settings: a WebSocket url as it is,
// anything else as host:port.
std::string addressText(const netproto::ConnectionSettings& settings);

// The WebSocket url a browser page connects to: the settings' own ws(s):// host when
// they have one (a redirect's server, or a build that names its service), else the
// page's ?service= value (HOST[:PORT][/PATH] or a ws(s):// url), else the page's own
// host at "/ws". secure: the page came over https, so the socket must be wss.
std::string browserServiceUrl(std::string_view settingsHost, std::string_view serviceParam, std::string_view pageHost,
                              bool secure);

// The address a redirect to host:port leads to from a WebSocket url: the same scheme,
// the named host (empty: the url's own), the port and "/ws".
std::string redirectedWebSocketUrl(std::string_view url, std::string_view host, std::uint16_t port);

// The settings of a link to the server a redirect names, from those of the link that got
// it: the same kind of link (ENet, or WebSocket with its scheme) to host (empty: the
// host used) and port. The browser build starts from the page's own service address.
netproto::ConnectionSettings redirectedSettings(const netproto::ConnectionSettings& used, const std::string& host,
                                                std::uint16_t port);

}  // namespace engine::net
