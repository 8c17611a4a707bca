#pragma once
// The service's figures for its operators: a summary line for the log now and then, and
// the same counters as Prometheus text for GET /metrics.
//
// Both read snapshots of the counters, so that whoever runs several services (workers,
// one per thread) can add theirs up and hand over one.
#include <string>

#include "server/metrics_format.h"
#include "server/room_service.h"
#include "server/web_server.h"

namespace server {

class EnetServer;
class Workers;

struct MetricsSnapshot {
  ServiceStats service;
  WebStats web;
  bool hasWeb = false;  // the HTTP and WebSocket side is listening
  double seconds = 0;   // when it was taken, on a clock that only moves forward
};

// The counters of one server now; call on the thread that runs its loop.
MetricsSnapshot takeSnapshot(EnetServer& server, double seconds);
// The whole pool's counters (its sums over the workers); any thread.
MetricsSnapshot takeSnapshot(const Workers& workers, double seconds);
// Adds another service's counters to into (the time stays into's).
void addSnapshot(MetricsSnapshot& into, const MetricsSnapshot& other);
// The counters of several services as one.
ServiceStats& operator+=(ServiceStats& sum, const ServiceStats& s);
WebStats& operator+=(WebStats& sum, const WebStats& s);

// One log line over the interval from before to now: the gauges as they are now, the
// messages per second, and the drops and refusals in the interval by cause.
std::string summaryLine(const MetricsSnapshot& before, const MetricsSnapshot& now);

// The web side's counters as they stand, every one of them, for the log line a server
// ends with ("web: 12 requests, 10 files served, ...").
std::string webTotalsLine(const WebStats& w);

// Prometheus text exposition (format 0.0.4): counters end in _total, every family has
// its HELP and TYPE lines.
std::string prometheusText(const MetricsSnapshot& s);

}  // namespace server
