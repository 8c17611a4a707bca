#pragma once
// The operators' door: GET /metrics (Prometheus text) on a listener of its own, apart
// from the public web port, so that how busy the service is can be told to the scraper
// alone (a loopback or private address) and to no phone. Plain HTTP/1.1, one request per
// connection, on a thread of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace server {

class MetricsListener {
 public:
  // text: the exposition, called on the listener's thread for each scrape.
  explicit MetricsListener(std::function<std::string()> text);
  ~MetricsListener();
  MetricsListener(const MetricsListener&) = delete;
  MetricsListener& operator=(const MetricsListener&) = delete;

  // Binds host:port (port 0: a free one) and starts serving. False, with the reason, when
  // it cannot.
  bool start(const std::string& host, std::uint16_t port, std::string* error = nullptr);
  std::uint16_t port() const;
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// "HOST:PORT", "[V6]:PORT" -> host and port; false for anything else.
bool parseHostPort(const std::string& text, std::string& host, std::uint16_t& port);

}  // namespace server
