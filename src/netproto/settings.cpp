/*
 * Turns a JSON object into connection settings by laying the keys it finds over the struct's
 * defaults; the first bad value rejects the whole file, and unknown keys are ignored.
 */
#include "netproto/settings.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace netproto {

std::optional<ConnectionSettings> loadConnectionSettings(const std::string& path, std::string* error) {
  // Leaves error alone unless loading fails, so a caller must test the returned optional, not the
  // string.
  auto fail = [&](const std::string& why) -> std::optional<ConnectionSettings> {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  };
  std::ifstream in(path);
  if (!in) return fail("cannot be read");
  // The false turns off parse exceptions; bad syntax yields a discarded value, caught below.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("is not a JSON object");
  ConnectionSettings s;
  if (auto it = doc.find("host"); it != doc.end()) {
    if (!it->is_string() || it->get<std::string>().empty()) return fail("\"host\" must be a non-empty string");
    s.host = it->get<std::string>();
  }
  if (auto it = doc.find("port"); it != doc.end()) {
    // Checked as long long before narrowing: 70000 cast straight to 16 bits would become port
    // 4464.
    if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > 65535)
      return fail("\"port\" must be an integer in 1..65535");
    s.port = static_cast<std::uint16_t>(it->get<int>());
  }
  if (auto it = doc.find("appId"); it != doc.end()) {
    if (!it->is_string() || it->get<std::string>().empty()) return fail("\"appId\" must be a non-empty string");
    s.appId = it->get<std::string>();
  }
  if (auto it = doc.find("protocolVersion"); it != doc.end()) {
    if (!it->is_number_integer()) return fail("\"protocolVersion\" must be an integer");
    s.protocolVersion = it->get<int>();
  }
  if (auto it = doc.find("tlsCaFile"); it != doc.end()) {
    if (!it->is_string()) return fail("\"tlsCaFile\" must be a path");
    s.tlsCaFile = it->get<std::string>();
  }
  return s;
}

bool isLoopback(const std::string& host) { return host == "127.0.0.1" || host == "localhost"; }

}  // namespace netproto
