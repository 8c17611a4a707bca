/*
 * Answers from the override when one is set, otherwise from the browser, where only an onLine
 * value of exactly false counts as offline.
 */
#include "net/device_online.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace engine::net {

namespace {
std::optional<bool> overridden;
}

bool deviceOffline() {
  if (overridden) return *overridden;
#ifdef __EMSCRIPTEN__
  return EM_ASM_INT({ return (typeof navigator !== 'undefined' && navigator.onLine === false) ? 1 : 0; }) != 0;
#else
  return false;
#endif
}

void overrideDeviceOffline(std::optional<bool> offline) { overridden = offline; }

}  // namespace engine::net
