#!/usr/bin/env bash
# The browser build's figures (see figures.mjs); builds it first unless SITE is given.
#   bash bench/web/figures.sh [SITE] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
site=${1:-}
if [ -z "$site" ]; then bash scripts/web.sh build-web; site=build-web/site; fi
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
node --experimental-websocket bench/web/figures.mjs "$site" "${2:-3}"
