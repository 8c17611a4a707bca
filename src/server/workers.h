#pragma once
// Workers: one process's room service on several cores. Each worker is an EnetServer on
// a thread of its own, with its own ENet host on its own port (and its own TCP port of
// the same number when it serves the web), its own RoomService and rooms. Phones arrive
// at worker 0, which places every new room on the least loaded worker and sends the
// phone there; the workers share one directory, so every lobby lists every room and a
// join reaches the room wherever it is.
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
  // Binds every worker: worker 0 at port, worker k at port + k (port 0: free ones). False,
  // with the reason, when one cannot be bound; none is left bound then.
  bool start(const std::string& host, std::uint16_t port, std::string* error = nullptr);
  int size() const { return static_cast<int>(workers_.size()); }
  std::uint16_t port(int worker) const;
  // Runs every worker on its own thread until stop is set; then each says goodbye to
  // its peers and leaves the directory, and run returns.
  void run(const std::atomic<bool>& stop);

  // The whole process's figures: the sum over the workers, as of their last turns.
  ServiceStats stats() const;
  WebStats webStats() const;
  double cpuSeconds() const;
  // Where a new room goes: the worker with the fewest players, counting the rooms
  // placed on it lately as full rooms of two. Thread-safe.
  RoomLocation place();

 private:
  struct Worker;
  RoomLocation locationOf(int worker) const;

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
