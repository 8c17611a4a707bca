#pragma once
// Heartbeat: when a link that cannot tell a silent peer from a quiet one (a TCP stream
// keeps a dead link open until something is written and times out, minutes later) must
// say "still here", and when it is to be taken for dead. Times are the facility's own
// seconds, so that tests drive it frame by frame.
namespace engine::net {

class Heartbeat {
 public:
  // A ping goes after this long without sending anything, or without hearing anything
  // (a phone that streams its state to a room where nobody answers hears nothing back
  // unless it asks); the service answers each at once.
  static constexpr double kQuietSeconds = 1;
  // Nothing heard for this long: the link is dead. Three pings' answers must have gone
  // missing by then, so a late frame or a slow round trip is not taken for a loss, and
  // the player still hears of a dead link within five seconds of its last word.
  static constexpr double kSilentSeconds = 4;

  void start(double now) { sent_ = heard_ = pinged_ = now; }
  void sent(double now) { sent_ = now; }
  void pinged(double now) { sent_ = pinged_ = now; }
  void heard(double now) { heard_ = now; }
  bool pingDue(double now) const {
    auto over = [&](double since) { return now - since + kSlack >= kQuietSeconds; };
    return over(sent_) || (over(heard_) && over(pinged_));
  }
  bool silent(double now) const { return now - heard_ + kSlack >= kSilentSeconds; }
  double heardAgo(double now) const { return now - heard_; }

 private:
  // Frame lengths added up are not exact: 300 frames of 1/60 s are 5 s.
  static constexpr double kSlack = 1e-9;
  double sent_ = 0, heard_ = 0, pinged_ = 0;
};

}  // namespace engine::net
