/*
 * Builds a complete TLS context from the certificate and key files, and publishes it only once
 * every step has succeeded. load() does the file work without the lock and holds it just for the
 * swap, so current() never waits on the disk.
 */
#include "server/web_tls.h"

#include <boost/asio/ssl/context.hpp>

namespace server {

namespace ssl = boost::asio::ssl;

bool WebTls::load(std::string* error) {
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
  boost::system::error_code ec;
  // TLS 1.2 and later only, the server's cipher order, no renegotiation and no
  // compression: what current browsers speak, without the old doors.
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::no_compression |
                       ssl::context::single_dh_use,
                   ec);
  SSL_CTX_set_options(ctx->native_handle(), SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
  if (!ec) ctx->use_certificate_chain_file(cert_, ec);
  if (ec) {
    if (error) *error = "cannot read the certificate " + cert_ + " (" + ec.message() + ")";
    return false;
  }
  ctx->use_private_key_file(key_, ssl::context::pem, ec);
  if (ec) {
    if (error) *error = "cannot read the private key " + key_ + " (" + ec.message() + ")";
    return false;
  }
  // A pair that doesn't match, say a new certificate beside the old key, never reaches the swap
  // below.
  if (SSL_CTX_check_private_key(ctx->native_handle()) != 1) {
    if (error) *error = "the private key " + key_ + " does not belong to the certificate " + cert_;
    return false;
  }
  std::lock_guard lock(mutex_);
  // Connections that took the old context hold their own reference, and it is freed when the last
  // one lets go.
  context_ = std::move(ctx);
  return true;
}

std::shared_ptr<ssl::context> WebTls::current() const {
  std::lock_guard lock(mutex_);
  return context_;
}

}  // namespace server
