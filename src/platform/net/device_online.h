#pragma once
// Whether the device says it has no network at all (a browser's navigator.onLine), so
// that a failed connect can say so plainly instead of blaming the service. The desktop
// cannot tell and says it is online. Tests may decide the answer.
#include <optional>

namespace engine::net {

bool deviceOffline();
// nullopt: ask the device again.
void overrideDeviceOffline(std::optional<bool> offline);

}  // namespace engine::net
