// A UDP relay on loopback that loses and delays packets, for end-to-end runs under a
// bad network without the kernel's help. Each client address gets its own socket
// towards the server, so the server sees one peer per client as it would without the
// relay. While the cut file exists, everything is lost both ways (a dead link).
//
//   lossy_relay --to 127.0.0.1:5057 --loss 0.1 --delay-ms 20 --jitter-ms 5
//   prints "relaying on 127.0.0.1:PORT" once it listens; stops on SIGTERM or after
//   --max-seconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

// A flag of this type is what a signal handler may portably write; the main loop tests it once per
// turn.
volatile sig_atomic_t stopping = 0;
void onSignal(int) { stopping = 1; }

using Clock = std::chrono::steady_clock;

// A datagram waiting for its send time. It owns a copy of the bytes because the receive buffer is
// reused for the next packet.
struct Pending {
  Clock::time_point due;
  std::uint64_t order;  // ties keep arrival order
  int fd;               // the socket to send from
  sockaddr_in to;
  std::vector<char> bytes;
  // Used through std::greater, which turns the priority queue into earliest-first. With equal due
  // times, order 7 comes out before order 8.
  bool operator>(const Pending& o) const { return due != o.due ? due > o.due : order > o.order; }
};

// With a null bindTo the socket stays unbound and the system gives it a port at its first send.
// Returns -1 on failure, with nothing left open.
int udpSocket(const sockaddr_in* bindTo) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  // Asks for 4 MiB, so that a burst is less likely to overflow the socket and add losses that the
  // relay doesn't count.
  int big = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  if (bindTo && bind(fd, reinterpret_cast<const sockaddr*>(bindTo), sizeof *bindTo) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Both sides are in network byte order, so they compare without conversion. The port has to match
// too, since clients on loopback can share one address.
bool sameAddr(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"A lossy, delaying UDP relay on loopback"};
  std::string to;
  int listenPort = 0;
  double loss = 0.1, delayMs = 20, jitterMs = 5, maxSeconds = 600;
  unsigned seed = 1;
  std::string cutFile;
  app.add_option("--to", to, "the server, 127.0.0.1:PORT")->required();
  app.add_option("--port", listenPort, "port to listen on (0: a free one)");
  app.add_option("--loss", loss, "share of packets lost, each way");
  app.add_option("--delay-ms", delayMs, "mean one-way delay");
  app.add_option("--jitter-ms", jitterMs, "the delay varies by up to this much either way");
  app.add_option("--seed", seed, "seed of the loss and delay draws");
  app.add_option("--cut-file", cutFile, "while this file exists, every packet is lost");
  app.add_option("--max-seconds", maxSeconds, "stops by itself after this long");
  CLI11_PARSE(app, argc, argv);

  sockaddr_in server{};
  server.sin_family = AF_INET;
  auto colon = to.rfind(':');
  // inet_pton takes numeric addresses only, so a host name such as localhost is refused here as
  // well.
  if (colon == std::string::npos || inet_pton(AF_INET, to.substr(0, colon).c_str(), &server.sin_addr) != 1 ||
      !(server.sin_addr.s_addr == htonl(INADDR_LOOPBACK))) {
    std::fprintf(stderr, "--to must be 127.0.0.1:PORT\n");
    return 2;
  }
  server.sin_port = htons(static_cast<std::uint16_t>(std::stoi(to.substr(colon + 1))));

  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(static_cast<std::uint16_t>(listenPort));
  int front = udpSocket(&local);
  if (front < 0) {
    std::perror("bind");
    return 1;
  }
  socklen_t len = sizeof local;
  // Reads back the port actually bound, which matters when --port is 0.
  getsockname(front, reinterpret_cast<sockaddr*>(&local), &len);
  std::printf("relaying on 127.0.0.1:%d to %s, loss %.2f, delay %.0f +- %.0f ms\n", ntohs(local.sin_port), to.c_str(),
              loss, delayMs, jitterMs);
  // Output to a pipe is buffered, so without the flush a script waiting for this line would not
  // see it.
  std::fflush(stdout);
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);

  // One generator serves both directions. A seed fixes the sequence of draws, but which packet
  // gets which draw depends on arrival order.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1), jitter(-jitterMs, jitterMs);
  struct Client {
    sockaddr_in addr;
    int up;  // its socket towards the server
  };
  // Clients are only ever appended, so clients[i] keeps matching fds[i + 1] in the poll list
  // below.
  std::vector<Client> clients;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue;
  std::uint64_t order = 0, relayed = 0, lost = 0;
  auto start = Clock::now();
  bool cut = false;
  auto nextCutCheck = start;
  std::vector<char> buf(65536);

  // Decides a packet's fate on arrival: dropped and counted, or copied into the queue. A cut
  // therefore affects arrivals, while packets already queued still go out when due.
  auto schedule = [&](int fd, const sockaddr_in& dest, const char* data, std::size_t n) {
    if (cut || unit(rng) < loss) {
      ++lost;
      return;
    }
    // The defaults give 15 to 25 ms. A delay of 2 with a jitter of -5 would be -3 and becomes 0.
    // Packets can overtake each other: one delayed 24 ms leaves after one that arrived 2 ms later
    // with 16 ms.
    auto delay = std::chrono::duration<double, std::milli>(std::max(0.0, delayMs + jitter(rng)));
    queue.push(Pending{Clock::now() + std::chrono::duration_cast<Clock::duration>(delay), order++, fd, dest,
                       std::vector<char>(data, data + n)});
  };

  while (!stopping && Clock::now() - start < std::chrono::duration<double>(maxSeconds)) {
    auto now = Clock::now();
    // Looks at the file at most every 20 ms, the first time at once, to spare a stat call per
    // turn.
    if (!cutFile.empty() && now >= nextCutCheck) {
      struct stat st;
      bool nowCut = stat(cutFile.c_str(), &st) == 0;
      if (nowCut != cut) std::printf("%s\n", nowCut ? "link cut" : "link restored"), std::fflush(stdout);
      cut = nowCut;
      nextCutCheck = now + std::chrono::milliseconds(20);
    }
    while (!queue.empty() && queue.top().due <= now) {
      // p refers into the queue, so the pop has to come after the send.
      const Pending& p = queue.top();
      sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
      ++relayed;
      queue.pop();
    }
    // Waits at most 10 ms, so the stop flag, the time limit and the cut file are looked at even
    // when no traffic comes. A packet due in 3.7 ms gives a wait of 3, and the last fraction is
    // spent in polls of 0.
    int waitMs = 10;
    if (!queue.empty()) {
      auto until = std::chrono::duration_cast<std::chrono::milliseconds>(queue.top().due - now).count();
      waitMs = static_cast<int>(std::clamp<long long>(until, 0, 10));
    }
    std::vector<pollfd> fds{{front, POLLIN, 0}};
    for (auto& c : clients) fds.push_back({c.up, POLLIN, 0});
    // A timeout or an interrupting signal goes back to the top, where due packets are sent and the
    // stop flag is tested.
    if (poll(fds.data(), fds.size(), waitMs) <= 0) continue;
    // Takes one datagram per socket per turn; poll reports the socket again while more are
    // waiting.
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = recvfrom(front, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n > 0) {
        Client* c = nullptr;
        for (auto& x : clients)
          if (sameAddr(x.addr, from)) c = &x;
        // At most 64 clients get a socket. Packets from further addresses are dropped without
        // entering the lost count.
        if (!c && clients.size() < 64) {
          int up = udpSocket(nullptr);
          if (up >= 0) {
            clients.push_back(Client{from, up});
            // Taken after the push_back, which may move the vector's elements.
            c = &clients.back();
          }
        }
        if (c) schedule(c->up, server, buf.data(), static_cast<std::size_t>(n));
      }
    }
    // Bounded by fds, not clients: a client added just above has no poll entry until the next
    // turn.
    for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
      if (!(fds[i + 1].revents & POLLIN)) continue;
      ssize_t n = recv(clients[i].up, buf.data(), buf.size(), 0);
      // Replies leave from the front socket, so the client sees them come from the address it sent
      // to.
      if (n > 0) schedule(front, clients[i].addr, buf.data(), static_cast<std::size_t>(n));
    }
  }
  // Packets still queued at the stop are discarded and appear in neither number.
  std::printf("relayed %llu packets, lost %llu\n", static_cast<unsigned long long>(relayed),
              static_cast<unsigned long long>(lost));
  for (auto& c : clients) close(c.up);
  close(front);
  return 0;
}
