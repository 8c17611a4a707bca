// raw-relay: what relaying costs ENet itself, to hold room-server's loop against.
//
//   raw-relay [--host 127.0.0.1] [--port 5058] [--mode batched|textbook]
//
// Peers pair up by key: the first packet a peer sends is its key, the second peer with
// that key becomes its partner, and both get a one-byte packet when paired. From then on
// every packet is handed on to the partner as it came (same channel, same flags), with
// no copy. room-load --raw speaks this.
//
// batched: one service call without waiting takes in what has arrived, the queued events
// are drained, one flush a turn; the socket is waited on only after an empty turn.
// textbook: one event per enet_host_service call with a 1 ms wait, as ENet's tutorial
// loop does (every call also flushes every peer).
#include <enet/enet.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

struct Slot {
  ENetPeer* partner = nullptr;
  std::string key;
  bool keyed = false;
};

struct Relay {
  ENetHost* host = nullptr;
  std::vector<Slot> slots;  // by incoming peer id
  std::unordered_map<std::string, ENetPeer*> waiting;
  unsigned long long relayed = 0;

  Slot& slot(ENetPeer* p) { return slots[p->incomingPeerID]; }

  void paired(ENetPeer* p) {
    static const enet_uint8 one = 1;
    enet_peer_send(p, 0, enet_packet_create(&one, 1, ENET_PACKET_FLAG_RELIABLE));
  }

  void handle(ENetEvent& ev) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: slot(ev.peer) = Slot{}; break;
      case ENET_EVENT_TYPE_RECEIVE: {
        Slot& s = slot(ev.peer);
        if (s.partner) {
          ++relayed;
          if (enet_peer_send(s.partner, ev.channelID, ev.packet) != 0) enet_packet_destroy(ev.packet);
          return;
        }
        if (!s.keyed) {
          s.keyed = true;
          s.key.assign(reinterpret_cast<const char*>(ev.packet->data), ev.packet->dataLength);
          auto it = waiting.find(s.key);
          if (it == waiting.end()) waiting.emplace(s.key, ev.peer);
          else {
            s.partner = it->second;
            slot(it->second).partner = ev.peer;
            waiting.erase(it);
            paired(ev.peer);
            paired(s.partner);
          }
        }
        enet_packet_destroy(ev.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        Slot& s = slot(ev.peer);
        if (s.partner) slot(s.partner).partner = nullptr;
        else if (s.keyed) {
          auto it = waiting.find(s.key);
          if (it != waiting.end() && it->second == ev.peer) waiting.erase(it);
        }
        s = Slot{};
        break;
      }
      default: break;
    }
  }

  void batched() {
    ENetEvent ev;
    while (!stopRequested) {
      int got = 0;
      int r = enet_host_service(host, &ev, 0);
      while (r > 0) {
        handle(ev);
        ++got;
        r = enet_host_check_events(host, &ev);
      }
      enet_host_flush(host);
      if (got == 0) {
        enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
        enet_socket_wait(host->socket, &wait, 1);
      }
    }
  }

  void textbook() {
    ENetEvent ev;
    while (!stopRequested)
      if (enet_host_service(host, &ev, 1) > 0) handle(ev);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string hostName = "127.0.0.1", mode = "batched";
  int port = 5058;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--host" && i + 1 < argc) hostName = argv[++i];
    else if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (a == "--mode" && i + 1 < argc) mode = argv[++i];
    else {
      std::fprintf(stderr, "usage: raw-relay [--host IP] [--port P] [--mode batched|textbook]\n");
      return 2;
    }
  }
  if (mode != "batched" && mode != "textbook") {
    std::fprintf(stderr, "raw-relay: --mode is batched or textbook\n");
    return 2;
  }
  if (enet_initialize() != 0) return 1;
  ENetAddress address{};
  enet_address_set_host_ip(&address, hostName.c_str());
  address.port = static_cast<enet_uint16>(port);
  Relay relay;
  relay.host = enet_host_create(&address, ENET_PROTOCOL_MAXIMUM_PEER_ID, 2, 0, 0);
  if (!relay.host) {
    std::fprintf(stderr, "raw-relay: cannot bind %s:%d\n", hostName.c_str(), port);
    return 1;
  }
  // The same socket buffers as room-server's.
  enet_socket_set_option(relay.host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
  enet_socket_set_option(relay.host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
  relay.slots.resize(relay.host->peerCount);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("listening on %s:%d (%s)\n", hostName.c_str(), port, mode.c_str());
  std::fflush(stdout);
  if (mode == "batched") relay.batched();
  else relay.textbook();
  std::printf("stopped: %llu packets relayed\n", relay.relayed);
  enet_host_destroy(relay.host);
  enet_deinitialize();
  return 0;
}
