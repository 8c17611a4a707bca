#pragma once
// <coroutine> where the standard library has it; otherwise (libc++ 14, as emscripten
// ships it) the same names from <experimental/coroutine>, which that compiler uses for
// co_await.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
