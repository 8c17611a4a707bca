# Every dependency is a Debian package (see .ci/run); nothing is fetched at build time.
find_package(Threads REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(msgpack CONFIG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(box2d CONFIG REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(GTest REQUIRED)
# Boost.Beast (header-only) for the service's web side and the desktop WebSocket link.
if(NOT EMSCRIPTEN)
  find_package(Boost 1.74 REQUIRED)
  # The room-server's HTTPS and wss:// port (Beast's SSL streams).
  find_package(OpenSSL REQUIRED)
endif()
find_package(benchmark CONFIG QUIET)

find_path(ENET_INCLUDE_DIR enet/enet.h REQUIRED)
find_library(ENET_LIBRARY enet REQUIRED)
add_library(enet_lib INTERFACE)
target_include_directories(enet_lib INTERFACE ${ENET_INCLUDE_DIR})
target_link_libraries(enet_lib INTERFACE ${ENET_LIBRARY})

# msgpack-cxx would otherwise pull in Boost for a few optional adaptors.
add_library(msgpack_lib INTERFACE)
target_link_libraries(msgpack_lib INTERFACE msgpackc-cxx)
target_compile_definitions(msgpack_lib INTERFACE MSGPACK_NO_BOOST)
