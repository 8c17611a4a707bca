#!/usr/bin/env bash
# Prints the results of a library's configure checks from its CMakeCache.txt, as an
# initial cache for its next configure (cmake -C): the checks are then not run again.
#   bash cmake/web-checks/extract.sh BUILD/CMakeCache.txt > cmake/web-checks/NAME.cmake
# Only for the browser build's libraries (scripts/web.sh), whose cache key holds the
# emscripten version: a check's answer there changes with nothing else.
set -euo pipefail
# The first line names the emscripten that answered; scripts/web.sh uses the file only
# under that one.
echo "# $(emcc --version | sed -n 1p)"
echo "# The configure checks of one browser library under that emscripten, made by extract.sh."
awk '/^\/\// { c = $0; next }
     /:INTERNAL=/ && c ~ /^\/\/(Have|Test) / {
       i = index($0, ":INTERNAL=")
       printf "set(%s \"%s\" CACHE INTERNAL \"\")\n", substr($0, 1, i - 1), substr($0, i + 10)
     }' "$1"
