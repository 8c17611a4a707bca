#pragma once
// Reading a float from text exactly as std::from_chars does, also where the standard
// library lacks the floating-point form (libc++ before 17, which emscripten ships).
#include <charconv>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace compat {

inline std::from_chars_result fromChars(const char* first, const char* last, float& out) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
  // strtof takes more than from_chars does: leading blanks, a '+', hex digits.
  if (first == last || *first == '+' || std::isspace(static_cast<unsigned char>(*first)))
    return {first, std::errc::invalid_argument};
  std::string text(first, last);
  if (text.find_first_of("xX") != std::string::npos) return {first, std::errc::invalid_argument};
  char* end = nullptr;
  errno = 0;
  float v = std::strtof(text.c_str(), &end);
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
  out = v;
  return {stop, std::errc()};
#else
  return std::from_chars(first, last, out);
#endif
}

}  // namespace compat
