#pragma once
// The media type of the service's figures as Prometheus text (exposition format
// 0.0.4), apart from the figures themselves: whoever serves them needs only this.
namespace server {
inline constexpr const char* kPrometheusContentType = "text/plain; version=0.0.4; charset=utf-8";
}  // namespace server
