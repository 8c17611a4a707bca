#pragma once
// The service's small doors beside the web port, each a plain HTTP/1.1 listener of its own
// on a thread of its own, answering one request per connection from a function:
//   - the operators' door: GET /metrics (Prometheus text), apart from the public port so
//     that how busy the service is can be told to the scraper alone and to no phone;
//   - the plain-http door (port 80): everything sent on to the https:// address.
// Bounded as a public port must be: so many connections at once, so many from one
// address (an IPv6 /64 counts as one), a deadline for the request, its header capped.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace server {

struct SideRequest {
  std::string method;  // "GET", "HEAD", ...
  std::string target;  // as sent: "/path?query"
  std::string host;    // the Host header, empty when none
};

struct SideReply {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string location;  // set: a Location header
};

struct SidePortLimits {
  int maxConnections = 16;
  int maxPerAddress = 0;  // 0: no limit of its own
  double deadlineSeconds = 10;
};

class SidePort {
 public:
  // answer is called on the listener's thread for each request.
  SidePort(std::function<SideReply(const SideRequest&)> answer, SidePortLimits limits = {});
  ~SidePort();
  SidePort(const SidePort&) = delete;
  SidePort& operator=(const SidePort&) = delete;

  // Binds host:port (port 0: a free one) and starts serving. False, with the reason, when
  // it cannot.
  bool start(const std::string& host, std::uint16_t port, std::string* error = nullptr);
  std::uint16_t port() const;
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// GET or HEAD of /metrics: text(); anything else is not found.
SideReply metricsReply(const SideRequest& req, const std::function<std::string()>& text);

// Sends a plain-http request on to the same host and path over https at httpsPort (no
// port in the address for 443). A Host that is no host name or IP address gets 400, not
// a redirect to wherever it points.
SideReply httpsRedirect(const SideRequest& req, std::uint16_t httpsPort);

// "HOST:PORT", "[V6]:PORT" -> host and port; false for anything else.
bool parseHostPort(const std::string& text, std::string& host, std::uint16_t& port);

}  // namespace server
