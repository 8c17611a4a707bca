// A TCP relay on loopback that can hold every byte both ways: while the hold file
// exists it reads, writes and accepts nothing, so both ends keep an open connection
// that carries nothing and no FIN (a phone in a lift). Without the file it is a plain
// relay; what was held then flows, closes included.
//
//   holding_relay --to 127.0.0.1:5057 --hold-file /tmp/hold
//   prints "relaying on 127.0.0.1:PORT" once it listens; stops on SIGTERM or after
//   --max-seconds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stopping = 0;
void onSignal(int) { stopping = 1; }

// One side's bytes on their way to the other side.
struct Pipe {
  int from = -1, to = -1;
  std::vector<char> pending;
  bool readDone = false;  // from sent its FIN (or failed); passed on once pending is out
  bool shutDone = false;
};

struct Pair {
  Pipe up, down;  // client to server, server to client
  bool dead() const { return up.shutDone && down.shutDone; }
};

void nonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Moves what it can without blocking.
void pump(Pipe& p) {
  char buf[65536];
  while (!p.readDone && p.pending.size() < (1u << 20)) {
    ssize_t n = read(p.from, buf, sizeof buf);
    if (n > 0) p.pending.insert(p.pending.end(), buf, buf + n);
    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) p.readDone = true;
    else break;
  }
  while (!p.pending.empty()) {
    ssize_t n = send(p.to, p.pending.data(), p.pending.size(), MSG_NOSIGNAL);
    if (n > 0) p.pending.erase(p.pending.begin(), p.pending.begin() + n);
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    else {
      p.pending.clear();
      p.readDone = true;
    }
  }
  if (p.readDone && p.pending.empty() && !p.shutDone) {
    shutdown(p.to, SHUT_WR);
    p.shutDone = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"a TCP relay that can hold every byte"};
  std::string to, holdFile;
  double maxSeconds = 600;
  app.add_option("--to", to, "the server, HOST:PORT")->required();
  app.add_option("--hold-file", holdFile, "while this file exists, nothing moves")->required();
  app.add_option("--max-seconds", maxSeconds, "stop after this long");
  CLI11_PARSE(app, argc, argv);

  auto colon = to.rfind(':');
  sockaddr_in server{};
  server.sin_family = AF_INET;
  if (colon == std::string::npos || inet_pton(AF_INET, to.substr(0, colon).c_str(), &server.sin_addr) != 1) {
    std::fprintf(stderr, "holding_relay: --to must be IPv4:PORT\n");
    return 2;
  }
  server.sin_port = htons(static_cast<std::uint16_t>(std::stoi(to.substr(colon + 1))));

  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in here{};
  here.sin_family = AF_INET;
  here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0 || listen(listener, 64) != 0) {
    std::perror("holding_relay: listen");
    return 1;
  }
  socklen_t len = sizeof here;
  getsockname(listener, reinterpret_cast<sockaddr*>(&here), &len);
  nonBlocking(listener);
  std::printf("relaying on 127.0.0.1:%u\n", unsigned(ntohs(here.sin_port)));
  std::fflush(stdout);

  std::vector<Pair> pairs;
  bool wasHolding = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
  while (!stopping && std::chrono::steady_clock::now() < until) {
    struct stat st;
    bool holding = stat(holdFile.c_str(), &st) == 0;
    if (holding != wasHolding) {
      std::printf("%s\n", holding ? "holding" : "flowing");
      std::fflush(stdout);
      wasHolding = holding;
    }
    if (holding) {
      usleep(5000);
      continue;
    }
    for (;;) {
      int c = accept(listener, nullptr, nullptr);
      if (c < 0) break;
      int s = socket(AF_INET, SOCK_STREAM, 0);
      // Blocking connect on loopback: immediate, and the relay has nothing else to do.
      if (connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(c);
        close(s);
        continue;
      }
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      nonBlocking(c);
      nonBlocking(s);
      Pair p;
      p.up.from = c;
      p.up.to = s;
      p.down.from = s;
      p.down.to = c;
      pairs.push_back(std::move(p));
    }
    std::vector<pollfd> fds;
    fds.push_back({listener, POLLIN, 0});
    for (auto& p : pairs) {
      fds.push_back({p.up.from, static_cast<short>(POLLIN | (p.down.pending.empty() ? 0 : POLLOUT)), 0});
      fds.push_back({p.down.from, static_cast<short>(POLLIN | (p.up.pending.empty() ? 0 : POLLOUT)), 0});
    }
    // Short, so that a new hold file is seen within a few milliseconds.
    poll(fds.data(), fds.size(), 5);
    for (auto& p : pairs) {
      pump(p.up);
      pump(p.down);
    }
    for (auto it = pairs.begin(); it != pairs.end();) {
      if (it->dead()) {
        close(it->up.from);
        close(it->down.from);
        it = pairs.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& p : pairs) {
    close(p.up.from);
    close(p.down.from);
  }
  close(listener);
  return 0;
}
