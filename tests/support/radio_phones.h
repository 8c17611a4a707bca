#pragma once
// Three phones and the in-process service (nettest::ThreePhones), with phone B's links
// through a radio that the test can hold, make refuse, or make keep itself alive.
#include <memory>

#include "platform/net/net_fixture.h"
#include "platform/net/radio_link.h"

namespace nettest {

class RadioPhones : public ThreePhones {
 protected:
  RadioPhones() { throughRadio(1, radio_); }

  // Phone `phone`'s next links go through `radio`.
  void throughRadio(int phone, std::shared_ptr<Radio> radio) {
    net(phone).setLinkFactory([this, radio](const np::ConnectionSettings& s) -> std::unique_ptr<np::ClientLink> {
      return std::make_unique<RadioLink>(service_.linkFactory()(s), radio);
    });
  }

  // Frames of a 60th of a second for `seconds`. The radio's clock goes with them, and
  // the service's too when serviceInStep is set (kept places expire on it).
  void framesFor(double seconds) {
    int n = static_cast<int>(seconds * 60 + 0.5);
    for (int i = 0; i < n; ++i) frame();
  }
  // Frames until `done` holds, at most `limit`: how many it took, or -1.
  template <class Done>
  int framesUntil(int limit, Done done) {
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (done()) return i;
    }
    return -1;
  }

  std::shared_ptr<Radio> radio_ = std::make_shared<Radio>();
  bool serviceInStep = false;

 private:
  void frame() {
    frames(1);
    radio_->now += 1 / 60.0;
    if (serviceInStep) service_.advance(1 / 60.0);
  }
};

}  // namespace nettest
