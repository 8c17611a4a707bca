#pragma once
// Workers: one process's room service on several cores. Each worker is an EnetServer on
// a thread of its own with its own RoomService and rooms.
//
// Every worker is a door: all of them bind the door port (--port) with SO_REUSEPORT, UDP
// and TCP, and the kernel hands each new ENet peer (by its address and port) and each
// new TCP connection to one of them. Each worker also has a port of its own (the door's
// number + 1 + its index), where Redirects lead. A worker places each new room of a
// phone that came in at its door on the least loaded worker and sends the phone there
// when that is another; the workers share one directory, so every lobby lists every room
// and a join reaches the room wherever it is. The per-address limits count over all the
// workers together; the peer limit (maxPeers) is each worker's own.
//
// A single worker has no door of its own: its port is where phones arrive.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/directory.h"
#include "server/enet_server.h"

namespace server {

struct WorkerOptions {
  int count = 1;
  // Where this process's rooms are in a shared directory: its node's name and the
  // address phones reach it at (empty: the one they used).
  std::string node{};
  std::string advertise{};
  // A directory shared with other processes; nullptr: the workers share one of their
  // own (and a single worker keeps to itself, as a service alone does).
  RoomDirectory* directory = nullptr;
  double placementMemorySeconds = 5;  // a room placed counts toward its worker's load this long
};

class Workers {
 public:
  // log gets the worker's index with every line.
  Workers(ServiceSettings settings, WorkerOptions options, std::function<void(int, const std::string&)> log = {});
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Before start: every worker serves browsers too, on TCP at its own port number.
  void serveWeb(const WebSettings& settings);
  bool servesWeb() const;
  // Binds every worker: the door at port, worker k's own port at port + 1 + k (port 0:
  // free ones); a single worker at port alone. The own ports are bound first, without
  // SO_REUSEPORT, so that a second process given the same ports fails there before it
  // shares the door. False, with the reason, when one cannot be bound; none is left
  // bound then.
  bool start(const std::string& host, std::uint16_t port, std::string* error = nullptr);
  int size() const { return static_cast<int>(workers_.size()); }
  // Where phones arrive, and a worker's own port.
  std::uint16_t doorPort() const;
  std::uint16_t port(int worker) const;
  // Runs every worker on its own thread until stop is set; then each says goodbye to
  // its peers and leaves the directory, and run returns.
  void run(const std::atomic<bool>& stop);

  // The whole process's figures: the sum over the workers, as of their last turns.
  ServiceStats stats() const;
  WebStats webStats() const;
  double cpuSeconds() const;
  // Where a new room of a phone that came in at worker arrivedAt's door goes: the worker
  // with the fewest players, counting the rooms placed on it lately as full rooms of
  // two; of equals, arrivedAt itself (no Redirect), then the others in turn. Thread-safe.
  RoomLocation place(int arrivedAt = 0);

 private:
  struct Worker;
  RoomLocation locationOf(int worker) const;
  bool openDoors(const std::string& host, std::uint16_t port, std::string* error);
  void shutdownAll();

  ServiceSettings settings_;
  WorkerOptions options_;
  std::function<void(int, const std::string&)> log_;
  std::unique_ptr<RoomDirectory> ownDirectory_;  // before the workers: they leave it as they go
  RoomDirectory* directory_ = nullptr;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::mutex placing_;
  int nextTie_ = 1;
};

}  // namespace server
