# ccache reuses a compile that went through a precompiled header only when it is told
# that the header's macros and timestamps may be ignored: it hashes the header itself.
# The launcher carries the setting, so a plain `cmake --build` keeps it.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
