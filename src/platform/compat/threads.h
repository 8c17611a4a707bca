#pragma once
// GAME_HAS_THREADS is 1 where std::thread can start a thread: everywhere except a browser
// build made without -pthread, where the work a thread would do runs in steps instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define GAME_HAS_THREADS 0
#else
#define GAME_HAS_THREADS 1
#endif
