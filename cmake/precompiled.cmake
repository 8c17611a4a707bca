# Precompiled headers for the targets with many translation units that all read the same
# big headers: the engine layer, the game's behaviours and the test program. Measured on
# one core, a behaviour's file compiles in about 60% of its time with them. The room
# service's web files are left alone: nearly all of their time goes to generating
# Boost.Beast's templates, not to reading its headers, and a precompiled Beast made them
# no faster. The browser build compiles the same files without any of this, so a file
# that forgets an include of its own still fails there.
option(GAME_PCH "Precompile the engine's and the test program's common headers" ON)
# A precompiled header is a system header to the compiler: warnings inside the engine's
# own headers go unseen in every file that takes it. CI builds once without them.
option(GAME_PCH_ENGINE "Precompile the engine's own headers too (their warnings then go unseen)" ON)
if(NOT GAME_PCH)
  return()
endif()

# Named as the sources include them, not by absolute path: a clone elsewhere then makes
# the same precompiled header, and the compiler cache serves it and every file after it.
set(game_pch_engine
  <algorithm> <functional> <map> <memory> <optional> <string> <string_view> <vector>
  <nlohmann/json.hpp> <msgpack.hpp>)
if(GAME_PCH_ENGINE)
  list(APPEND game_pch_engine [["platform/engine.h"]] [["platform/net/network.h"]] [["platform/ui/widgets.h"]])
endif()

# The engine layer and the behaviours are compiled with the same options, so they share
# one precompiled header.
if(TARGET platform)
  target_precompile_headers(platform PRIVATE ${game_pch_engine})
  if(TARGET gamecode)
    target_precompile_headers(gamecode REUSE_FROM platform)
  endif()
endif()
if(TARGET unit_tests)
  # support/source_paths.h is the one every test file sees first (tests/CMakeLists.txt).
  target_precompile_headers(unit_tests PRIVATE [["support/source_paths.h"]] <gtest/gtest.h> <filesystem>
    ${game_pch_engine})
endif()
