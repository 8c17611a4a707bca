#pragma once
// The connection settings shipped with the build (assets/settings/network.json): where
// the room service is and who we are to it.
#include <cstdint>
#include <optional>
#include <string>

namespace netproto {

inline constexpr int kProtocolVersion = 1;

struct ConnectionSettings {
  std::string host = "127.0.0.1";
  std::uint16_t port = 5057;
  std::string appId = "battle2d";
  int protocolVersion = kProtocolVersion;
  // For a wss:// host: a PEM file of certificate authorities trusted beside the system's
  // (a test's own, a private deployment's). Empty: the system's alone.
  std::string tlsCaFile;
};

// Reads a settings file; on failure returns nullopt and says why in error.
std::optional<ConnectionSettings> loadConnectionSettings(const std::string& path, std::string* error = nullptr);

// True for 127.0.0.1 and "localhost": the only hosts an embedded service may serve.
bool isLoopback(const std::string& host);

}  // namespace netproto
