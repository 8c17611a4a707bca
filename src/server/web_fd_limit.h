#pragma once
// The web port holds a file descriptor for every connection, the ENet side one a worker:
// with Debian's soft limit of 1,024 a service of 4,000 peers runs out long before it
// is full. At start the soft limit is raised as far as the hard one allows, and the
// peers a worker takes are fitted to what is left once the process's own are counted.
#include <functional>
#include <string>

namespace server {

// What the process runs besides its peers' connections, for the count of its descriptors.
struct OpenFileUse {
  int workers = 1;          // with more than one, each also binds the door
  bool redis = false;       // a node of several: Redis connections of the node and each worker
  bool metrics = false;     // --metrics-address: that port's listener and connections
  bool plainHttp = false;   // --redirect-http: the same, with plainHttpConnections of them
};

// What one worker holds whatever its peers: its ENet host (and the door's), its TCP
// listener (and the door's), a watched copy of each ENet socket for its one wait, its
// loop's io_context (the epoll set, its wake-up and its timer), and with Redis its claim
// line's connection. Counted: tests/server check it against a real worker.
int workerDescriptors(bool door, bool redis);

// The connections the plain-http door takes at once, by the peers a worker takes.
int plainHttpConnections(int peersPerWorker);

// Every descriptor the process may hold with `peers` connections a worker.
long descriptorsFor(int peers, const OpenFileUse& use);

// Peers per worker that `limit` descriptors allow: the most, up to maxPeers, for which
// descriptorsFor fits; never fewer than 1.
int peersForOpenFiles(long limit, int maxPeers, const OpenFileUse& use);

// Raises the soft RLIMIT_NOFILE to the hard one and returns peersForOpenFiles under it:
// maxPeers itself when it fits, less (at least 1) when it does not, in which case log
// hears of it.
int fitPeersToOpenFiles(int maxPeers, const OpenFileUse& use, const std::function<void(const std::string&)>& log);

}  // namespace server
