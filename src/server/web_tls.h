#pragma once
// The web port's certificate and key. One WebTls is shared by every worker: each new
// connection takes the context current then, and keeps it as long as it lives, so a
// reload (the certificate renewed) serves the new one to new connections and drops
// no phone that is playing.
#include <memory>
#include <mutex>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace server {

class WebTls {
 public:
  WebTls(std::string certFile, std::string keyFile) : cert_(std::move(certFile)), key_(std::move(keyFile)) {}
  // Reads both files again (PEM: the certificate chain, then the private key that goes
  // with it). On failure the context in use stays and the reason is given.
  bool load(std::string* error = nullptr);
  // The context for a new connection; null before a load succeeded. Thread-safe.
  std::shared_ptr<boost::asio::ssl::context> current() const;
  const std::string& certFile() const { return cert_; }

 private:
  std::string cert_, key_;
  mutable std::mutex mutex_;
  std::shared_ptr<boost::asio::ssl::context> context_;
};

}  // namespace server
