// The desktop link over wss:// against the service's own TLS port, in process: it gets in
// only with a certificate it can verify, issued for the host it was given.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "net/ws_link.h"
#include "netproto/messages.h"
#include "server/enet_server.h"
#include "server/web_tls.h"

namespace {

namespace fs = std::filesystem;

// A self-signed certificate for the given subjectAltName, and its key, as PEM files.
void writeCertificate(const fs::path& cert, const fs::path& key, const char* altNames) {
  EVP_PKEY* pkey = EVP_EC_gen("P-256");
  ASSERT_TRUE(pkey);
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -60);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, pkey);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, altNames}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_TRUE(ext);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  ASSERT_GT(X509_sign(x, pkey, EVP_sha256()), 0);
  BIO* c = BIO_new_file(cert.c_str(), "w");
  PEM_write_bio_X509(c, x);
  BIO_free(c);
  BIO* k = BIO_new_file(key.c_str(), "w");
  PEM_write_bio_PrivateKey(k, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(k);
  X509_free(x);
  EVP_PKEY_free(pkey);
}

// The room service on a TLS web port of loopback (a free port), turned by the test's own
// thread between the link's polls.
struct TlsService {
  TlsService() {
    dir = fs::temp_directory_path() / ("ws_link_tls_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writeCertificate(dir / "cert.pem", dir / "key.pem", "IP:127.0.0.1,DNS:localhost");
    writeCertificate(dir / "other.pem", dir / "other.key", "DNS:other.example");
    tls = std::make_shared<server::WebTls>((dir / "cert.pem").string(), (dir / "key.pem").string());
    std::string error;
    EXPECT_TRUE(tls->load(&error)) << error;
    server::WebSettings ws;
    ws.tls = tls;
    server.serveWeb(ws);
    EXPECT_TRUE(server.start("127.0.0.1", 0, &error)) << error;
    port = server.port();
  }
  ~TlsService() {
    server.shutdown();
    fs::remove_all(dir);
  }

  // Connects a link to HOST at the port and greets; what came back: "welcome", or the
  // reason of the close.
  std::string greet(const std::string& host, const std::string& caFile) {
    netproto::ConnectionSettings s;
    s.host = "wss://" + host + ":" + std::to_string(port) + "/ws";
    s.tlsCaFile = caFile;
    auto link = engine::net::makeBeastWebSocketLink(s);
    if (!link) return "no link";
    std::vector<netproto::LinkEvent> events;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      server.serviceOnce(1);
      link->poll(events);
      for (auto& e : events) {
        if (e.kind == netproto::LinkEvent::Kind::Closed) return e.reason;
        if (e.kind == netproto::LinkEvent::Kind::Connected) {
          auto hello = netproto::encode(netproto::ClientMessage{netproto::Hello{netproto::kProtocolVersion, "battle2d", "tls"}});
          link->send(hello, netproto::Channel::Reliable);
          link->flush();
        }
        if (e.kind == netproto::LinkEvent::Kind::Message) {
          auto m = netproto::decodeService(e.bytes);
          link->close();
          return m && std::holds_alternative<netproto::Welcome>(*m) ? "welcome" : "another message";
        }
      }
      events.clear();
    }
    return "timed out";
  }

  fs::path dir;
  std::shared_ptr<server::WebTls> tls;
  server::EnetServer server{server::ServiceSettings{}};
  std::uint16_t port = 0;
};

TEST(WebSocketTls, VerifiesTheServiceBeforeItGreets) {
  TlsService svc;
  ASSERT_NE(svc.port, 0);
  std::string ca = (svc.dir / "cert.pem").string();
  // Trusted, and issued for the host: by address or by name.
  EXPECT_EQ(svc.greet("127.0.0.1", ca), "welcome");
  EXPECT_EQ(svc.greet("localhost", ca), "welcome");
  // The system's authorities alone do not know the test's certificate.
  EXPECT_NE(svc.greet("127.0.0.1", "").find("the TLS handshake failed"), std::string::npos);
  // An authority file that cannot be read fails the link, it does not connect without.
  std::string missing = svc.greet("127.0.0.1", (svc.dir / "none.pem").string());
  EXPECT_NE(missing.find("cannot read the certificate authorities"), std::string::npos) << missing;
  // A trusted certificate for another name is refused.
  fs::copy_file(svc.dir / "other.pem", svc.dir / "cert.pem", fs::copy_options::overwrite_existing);
  fs::copy_file(svc.dir / "other.key", svc.dir / "key.pem", fs::copy_options::overwrite_existing);
  std::string error;
  ASSERT_TRUE(svc.tls->load(&error)) << error;
  std::string other = svc.greet("127.0.0.1", (svc.dir / "other.pem").string());
  EXPECT_NE(other.find("the TLS handshake failed"), std::string::npos) << other;
}

}  // namespace
