// The room service for the runner's phones: "server start" runs one in this process on
// a free loopback port; without it, a phone that connects with the shipped loopback
// settings starts one there if nothing is listening (as the game does).
#include <cstdio>

#include "net/service_link.h"
#include "net/network.h"
#include "server/enet_server.h"
#include "sim.h"

namespace sim {
namespace {

struct Service {
  std::unique_ptr<server::EmbeddedService> embedded;
  bool started = false;  // by "server start": every phone uses its port
  bool ensured = false;  // the shipped settings' port was tried once
  netproto::ConnectionSettings settings;
};

void printLog(Sim& s, Service& svc) {
  if (!svc.embedded) return;
  for (auto& line : svc.embedded->takeLog())
    if (!s.quiet()) std::printf("[server] %s\n", line.c_str());
}

void pointAt(engine::World& w, const Service& svc) { engine::net::Network::of(w).useSettings(svc.settings); }

const bool registered = [] {
  addPhoneSetup([](Sim& s, engine::World& w) {
    Service& svc = s.state<Service>();
    auto& net = engine::net::Network::of(w);
    if (svc.started) pointAt(w, svc);
    Sim* sim = &s;
    net.setLinkFactory([sim](const netproto::ConnectionSettings& settings) {
      Service& svc = sim->state<Service>();
      if (!svc.started && !svc.ensured) {
        svc.ensured = true;
        std::string why;
        svc.embedded = server::ensureServiceFor(settings, &why);
        if (svc.embedded && !sim->quiet())
          std::printf("[server] started on %s:%u\n", settings.host.c_str(), unsigned(svc.embedded->port()));
      }
      return engine::net::makeServiceLink(settings);
    });
  });
  addCommand("server", "server start   (a room service in this process on a free loopback port)",
             [](Sim& s, const Args& a) {
               if (a.size() != 1 || a[0] != "start") throw ScriptError("usage: server start");
               Service& svc = s.state<Service>();
               if (svc.started) throw ScriptError("server: already started");
               std::string path = s.assetsDir() + "/settings/network.json", error;
               auto settings = netproto::loadConnectionSettings(path, &error);
               if (!settings) throw ScriptError("server: " + error);
               settings->host = "127.0.0.1";
               svc.embedded = server::EmbeddedService::start(server::serviceSettingsFor(*settings), settings->host, 0,
                                                             &error);
               if (!svc.embedded) throw ScriptError("server: " + error);
               settings->port = svc.embedded->port();
               svc.settings = *settings;
               svc.started = true;
               for (auto& p : s.phones()) pointAt(*p->world, svc);
               if (!s.quiet()) std::printf("[server] started on 127.0.0.1:%u\n", unsigned(settings->port));
               printLog(s, svc);
             });
  return true;
}();

}  // namespace
}  // namespace sim
