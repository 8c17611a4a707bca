#include "server/workers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>

#include "server/local_directory.h"
#include "server/metrics.h"

namespace server {

namespace {
using Clock = std::chrono::steady_clock;
// How long an idle worker sleeps between turns. Traffic ends the wait at once; what is
// left for the turns is the periodic work (greeting deadlines, kept places, the other
// workers' lobby changes), none of which needs a finer clock. Every idle wake costs
// CPU, and a process has one worker per core.
constexpr int kWaitMs = 20;

// Whether host:port can be bound on UDP (and TCP, with tcp) without SO_REUSEPORT now:
// nobody holds it. The door is shared by design, so another process of the same user that holds it
// with SO_REUSEPORT would let this one in beside it, each taking part of the other's
// phones; looked at first, that is refused instead.
bool portFree(const std::string& host, std::uint16_t port, bool tcp) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &a.sin_addr) != 1) return true;
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    if (type == SOCK_STREAM && !tcp) continue;
    int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return true;  // the real bind says what is wrong
    int one = 1;
    if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (!ok) return false;
  }
  return true;
}
}

struct Workers::Worker {
  std::unique_ptr<EnetServer> server;
  std::thread thread;
  mutable std::mutex mutex;  // guards what other threads read
  ServiceStats stats;
  WebStats web;
  double cpu = 0;
  std::deque<Clock::time_point> placed;  // under placing_
};

Workers::Workers(ServiceSettings settings, WorkerOptions options, std::function<void(int, const std::string&)> log)
    : settings_(std::move(settings)), options_(std::move(options)), log_(std::move(log)) {
  if (options_.count < 1) options_.count = 1;
  directory_ = options_.directory;
  if (!directory_ && options_.count > 1) {
    ownDirectory_ = std::make_unique<LocalDirectory>();
    directory_ = ownDirectory_.get();
  }
  // One address's connections count on every worker alike: the door hands them to any.
  auto counts = std::make_shared<AddressCounts>();
  for (int k = 0; k < options_.count; ++k) {
    auto w = std::make_unique<Worker>();
    w->server = std::make_unique<EnetServer>(settings_, [this, k](const std::string& line) {
      if (log_) log_(k, line);
    });
    w->server->service().shareAddressCounts(counts);
    workers_.push_back(std::move(w));
  }
}

Workers::~Workers() {
  // The servers go first (each leaves the directory); the directory after them.
  workers_.clear();
}

bool Workers::servesWeb() const { return !workers_.empty() && workers_.front()->server->servesWeb(); }

void Workers::serveWeb(const WebSettings& settings) {
  WebSettings shared = settings;
  // The TCP connections of one address, too, count over every worker.
  if (!shared.addressCounts) shared.addressCounts = std::make_shared<AddressCounts>();
  for (auto& w : workers_) w->server->serveWeb(shared);
}

void Workers::shutdownAll() {
  for (auto& w : workers_) w->server->shutdown();
}

bool Workers::start(const std::string& host, std::uint16_t port, std::string* error) {
  bool door = size() > 1;
  for (int k = 0; k < size(); ++k) {
    int number = port == 0 ? 0 : port + (door ? 1 + k : 0);
    if (number > 65535) {
      if (error) *error = "no port left for worker " + std::to_string(k);
      shutdownAll();
      return false;
    }
    std::string why;
    if (!workers_[k]->server->start(host, static_cast<std::uint16_t>(number), &why)) {
      if (error) *error = size() == 1 ? why : "worker " + std::to_string(k) + ": " + why;
      shutdownAll();
      return false;
    }
  }
  if (door && !openDoors(host, port, error)) {
    shutdownAll();
    return false;
  }
  if (directory_)
    for (int k = 0; k < size(); ++k) {
      // Each worker places the rooms of the phones that came in at its door; a phone sent
      // on to another's own port has its room made there, so a create moves at most once.
      RoomService::Placement placement = [this, k] { return place(k); };
      workers_[k]->server->service().useDirectory(directory_, locationOf(k), std::move(placement));
    }
  return true;
}

bool Workers::openDoors(const std::string& host, std::uint16_t port, std::string* error) {
  // With port 0 the first worker's door takes a free one and the others join it; one
  // that another program took meanwhile (without SO_REUSEPORT) means another try.
  if (port != 0 && !portFree(host, port, servesWeb())) {
    if (error) *error = "the door " + host + ":" + std::to_string(port) + " is in use";
    return false;
  }
  for (int attempt = 0;; ++attempt) {
    std::string why;
    bool ok = workers_[0]->server->openDoor(host, port, &why);
    std::uint16_t at = workers_[0]->server->doorPort();
    int k = 1;
    for (; ok && k < size(); ++k) ok = workers_[k]->server->openDoor(host, at, &why);
    if (ok) return true;
    for (auto& w : workers_) w->server->closeDoor();
    if (port != 0 || attempt == 20) {
      if (error) *error = "worker " + std::to_string(ok ? 0 : k) + ": " + why;
      return false;
    }
  }
}

std::uint16_t Workers::doorPort() const {
  return size() > 1 ? workers_.front()->server->doorPort() : workers_.front()->server->port();
}

std::uint16_t Workers::port(int worker) const { return workers_.at(worker)->server->port(); }

RoomLocation Workers::locationOf(int k) const { return RoomLocation{options_.node, k, options_.advertise, port(k)}; }

void Workers::run(const std::atomic<bool>& stop) {
  for (auto& wp : workers_) {
    Worker* w = wp.get();
    w->thread = std::thread([w, &stop] {
      auto publish = [w] {
        ServiceStats s = w->server->service().stats();
        WebStats web = w->server->webStats();
        std::lock_guard lock(w->mutex);
        w->stats = s;
        w->web = web;
        w->cpu = w->server->cpuSeconds();
      };
      // The figures others read are refreshed now and then, not every turn: counting
      // the players walks every room.
      auto next = Clock::now();
      while (!stop.load()) {
        w->server->serviceOnce(kWaitMs);
        if (Clock::now() >= next) {
          publish();
          next = Clock::now() + std::chrono::milliseconds(100);
        }
      }
      w->server->shutdown();
      publish();
    });
  }
  for (auto& w : workers_) w->thread.join();
}

RoomLocation Workers::place(int arrivedAt) {
  std::lock_guard lock(placing_);
  auto now = Clock::now();
  auto memory = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.placementMemorySeconds));
  int best = -1;
  long long bestLoad = 0;
  // The arriving worker first, so that of equals it keeps the room and the phone makes
  // no second trip; past it, ties go round, so that an idle process spreads its rooms.
  for (int i = -1; i < size(); ++i) {
    int k = i < 0 ? arrivedAt : (nextTie_ + i) % size();
    if (k < 0 || k >= size() || (i >= 0 && k == arrivedAt)) continue;
    Worker& w = *workers_[k];
    while (!w.placed.empty() && now - w.placed.front() > memory) w.placed.pop_front();
    long long players;
    {
      std::lock_guard l(w.mutex);
      players = static_cast<long long>(w.stats.players);
    }
    long long load = players + 2 * static_cast<long long>(w.placed.size());
    if (best < 0 || load < bestLoad) {
      best = k;
      bestLoad = load;
    }
  }
  nextTie_ = (nextTie_ + 1) % size();
  workers_[best]->placed.push_back(now);
  return locationOf(best);
}

ServiceStats Workers::stats() const {
  ServiceStats sum;
  for (auto& w : workers_) {
    std::lock_guard lock(w->mutex);
    sum += w->stats;
  }
  return sum;
}

WebStats Workers::webStats() const {
  WebStats sum;
  for (auto& w : workers_) {
    std::lock_guard lock(w->mutex);
    sum += w->web;
  }
  return sum;
}

double Workers::cpuSeconds() const {
  double sum = 0;
  for (auto& w : workers_) {
    std::lock_guard lock(w->mutex);
    sum += w->cpu;
  }
  return sum;
}

}  // namespace server
