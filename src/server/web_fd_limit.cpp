#include "server/web_fd_limit.h"

#include <sys/resource.h>

#include <algorithm>

#include "server/web_side_port.h"

namespace server {

namespace {
// The process's own, whatever it runs: standard streams, the side ports' loops (made
// whether they listen or not), a certificate read on a reload, and room to spare.
constexpr long kSpare = 64;
constexpr int kLoop = 3;            // an io_context: epoll set, eventfd, timerfd
constexpr long kNodeRedis = 2;      // the node's keeper and subscriber connections
}  // namespace

int workerDescriptors(bool door, bool redis) {
  int ports = door ? 2 : 1;
  // Per port an ENet socket, its watched copy and a TCP listener.
  return 3 * ports + kLoop + (redis ? 1 : 0);
}

int plainHttpConnections(int peersPerWorker) { return std::max(16, peersPerWorker / 4); }

long descriptorsFor(int peers, const OpenFileUse& use) {
  long workers = std::max(1, use.workers);
  long n = kSpare + workers * (workerDescriptors(workers > 1, use.redis) + static_cast<long>(peers));
  if (use.redis) n += kNodeRedis;
  if (use.metrics) n += 1 + SidePortLimits{}.maxConnections;
  if (use.plainHttp) n += 1 + plainHttpConnections(peers);
  return n;
}

int peersForOpenFiles(long limit, int maxPeers, const OpenFileUse& use) {
  if (maxPeers <= 1 || descriptorsFor(maxPeers, use) <= limit) return std::max(1, maxPeers);
  // descriptorsFor grows with the peers: the largest that fits, by halves.
  int lo = 1, hi = maxPeers;  // lo is taken (or the floor), hi does not fit
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    (descriptorsFor(mid, use) <= limit ? lo : hi) = mid;
  }
  return lo;
}

int fitPeersToOpenFiles(int maxPeers, const OpenFileUse& use, const std::function<void(const std::string&)>& log) {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return maxPeers;
  if (rl.rlim_cur != rl.rlim_max) {
    rlimit raised = rl;
    raised.rlim_cur = rl.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
  }
  long limit = rl.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(rl.rlim_cur);
  int fits = peersForOpenFiles(limit, maxPeers, use);
  if (fits < maxPeers && log)
    log("the open-file limit is " + std::to_string(limit) + ": at most " + std::to_string(fits) + " peers a worker, not " +
        std::to_string(maxPeers) + " (raise the hard limit, e.g. LimitNOFILE= in the unit, to take more)");
  return fits;
}

}  // namespace server
