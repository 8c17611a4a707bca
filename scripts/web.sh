#!/usr/bin/env bash
# Builds the game for the browser: build-web/site/index.html is the page (or
# DIR/site/index.html for `web.sh DIR`).
#
# Installs what is missing from the Debian archive (emscripten, chromium for the page's
# tests, the source packages of the libraries through a deb-src entry), compiles SDL2,
# SDL2_ttf, SDL2_image, SDL2_mixer, freetype and Box2D with emscripten once, and then the
# game. The libraries are kept in DIR/deps/KEY, or in $WEB_DEPS_CACHE/KEY when that is
# set (a folder outside the clone that CI may keep); KEY covers the emscripten version,
# the source versions and the options in web/libs.txt, so any change rebuilds them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build-web}
mkdir -p "$out"
out=$(cd "$out" && pwd)

bash scripts/deps.sh
bash web/deb-src.sh
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if ! command -v dpkg-source >/dev/null; then
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends dpkg-dev
fi
# emcc's optimiser needs Debian's acorn, which a node from elsewhere does not see.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The compiler cache wraps host compilers only; emscripten's configure checks do not
# work through it.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
jobs=${WEB_JOBS:-$(nproc)}

# ---- the libraries -------------------------------------------------------------------
libs=()
declare -A opts vers
while read -r name rest; do
  case "$name" in '' | '#'*) continue ;; esac
  libs+=("$name")
  opts[$name]=$rest
  vers[$name]=$(apt-cache showsrc --only-source "$name" | awk '/^Version:/ {print $2}' | sort -V | tail -n 1)
  [ -n "${vers[$name]}" ] || { echo "web.sh: no Debian source package $name" >&2; exit 1; }
done < web/libs.txt
key=$({
  emcc --version | head -n 1
  for n in "${libs[@]}"; do echo "$n ${vers[$n]} ${opts[$n]}"; done
  cat cmake/web-checks/*.cmake 2>/dev/null || true
} | sha256sum | cut -c1-16)
cache=${WEB_DEPS_CACHE:-$out/deps}/$key
prefix=$cache/prefix

# Read whole: emcc complains of a broken pipe when its output is cut short.
emcc_version=$(emcc --version | sed -n 1p)
build_lib() {
  local name=$1 log=$cache/logs/$1.log
  local dir=$cache/build/$name checks=()
  # A library's configure checks run emcc once each (SDL2's take minutes): their answers
  # are kept in cmake/web-checks/ (made by its extract.sh), used under the same emcc only.
  local kept=cmake/web-checks/$name.cmake
  if [ -f "$kept" ] && [ "$(head -n 1 "$kept")" = "# $emcc_version" ]; then
    checks=(-C "$PWD/$kept")
  fi
  {
    emcmake cmake "${checks[@]}" -S "$cache/src/$name" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" ${opts[$name]} &&
      cmake --build "$dir" -j "$jobs" && cmake --install "$dir"
  } > "$log" 2>&1 || { echo "web.sh: building $name failed; the end of $log:" >&2; tail -n 30 "$log" >&2; return 1; }
  echo "web.sh: built $name ${vers[$name]}"
}

if [ ! -f "$cache/done" ]; then
  echo "web.sh: building the libraries into $cache (once)"
  rm -rf "$cache"
  mkdir -p "$cache/dl" "$cache/src" "$cache/logs"
  for n in "${libs[@]}"; do
    (cd "$cache/dl" && apt-get source --download-only "$n=${vers[$n]}" > "$cache/logs/$n.fetch.log" 2>&1) ||
      { echo "web.sh: apt-get source $n failed:" >&2; cat "$cache/logs/$n.fetch.log" >&2; exit 1; }
    dpkg-source --no-check -x "$cache/dl/${n}_${vers[$n]#*:}.dsc" "$cache/src/$n" > /dev/null
  done
  # SDL2's configure runs emcc for every check and takes minutes on its own: the
  # libraries that do not need it build meanwhile.
  pids=()
  for n in libsdl2 freetype box2d; do build_lib "$n" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p"; done
  pids=()
  for n in "${libs[@]}"; do
    case "$n" in libsdl2 | freetype | box2d) ;; *) build_lib "$n" & pids+=($!) ;; esac
  done
  for p in "${pids[@]}"; do wait "$p"; done
  rm -rf "$cache/build" "$cache/src" "$cache/dl"
  touch "$cache/done"
fi

# ---- the fonts -----------------------------------------------------------------------
# The page carries DejaVu cut down to the scripts a nickname may be written in (Latin,
# Greek, Cyrillic, with the symbols the game draws): a fifth of the whole fonts.
fonts=$out/fonts
dejavu=/usr/share/fonts/truetype/dejavu
glyphs="U+0020-007E,U+00A0-024F,U+0300-036F,U+0370-03FF,U+0400-052F,U+1E00-1EFF,U+2000-206F,U+20A0-20CF"
glyphs+=",U+2100-214F,U+2190-21FF,U+2200-22FF,U+2460-24FF,U+2500-25FF,U+2600-26FF,U+2700-27BF,U+FFFD"
mkdir -p "$fonts"
for f in DejaVuSans DejaVuSans-Bold; do
  if [ ! -f "$fonts/$f.ttf" ] || [ "$dejavu/$f.ttf" -nt "$fonts/$f.ttf" ] || [ "$0" -nt "$fonts/$f.ttf" ]; then
    pyftsubset "$dejavu/$f.ttf" --unicodes="$glyphs" --layout-features='*' --no-hinting --desubroutinize \
      --output-file="$fonts/$f.ttf" 2> "$out/fonts.log" || { cat "$out/fonts.log" >&2; exit 1; }
  fi
done

# The sounds as IMA ADPCM: a quarter of the bytes, and they gzip far better than PCM does.
sounds=$out/sounds
while read -r f; do
  m=$sounds/${f#assets/sounds/}
  if [ ! -f "$m" ] || [ "$f" -nt "$m" ] || [ web/adpcm_wav.py -nt "$m" ]; then
    mkdir -p "$(dirname "$m")"
    python3 web/adpcm_wav.py "$f" "$m.new" || exit 1
    mv "$m.new" "$m"
  fi
done < <(find assets/sounds -name '*.wav' | sort)

# ---- the game ------------------------------------------------------------------------
emcmake cmake -S web -B "$out/game" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEB_DEPS="$prefix" -DFONT_DIR="$fonts" \
  -DSOUND_DIR="$sounds" \
  > "$out/game-configure.log" 2>&1 || { cat "$out/game-configure.log" >&2; exit 1; }
cmake --build "$out/game" -j "$jobs"
rm -rf "$out/site.new"
mkdir -p "$out/site.new"
cp -r web/page/. "$out/site.new/"
cp "$out/game/game.js" "$out/game/game.wasm" "$out/game/game.data" "$out/site.new/"
late=()
while read -r f; do
  case "$f" in '' | '#'*) continue ;; esac
  mkdir -p "$out/site.new/late/$(dirname "$f")"
  from=assets/$f
  case "$f" in sounds/*.wav) from=$sounds/${f#sounds/} ;; esac
  cp "$from" "$out/site.new/late/$f"
  late+=("'$f'")
done < web/late-assets.txt
# The page's version: what the menu shows, and what names the offline copy of this
# build (a new one replaces it whole).
version=$( (git describe --always --dirty 2>/dev/null || echo dev) | tr -cd 'A-Za-z0-9._-')
version="$version-$(cat "$out/site.new"/game.* "$out/site.new"/*.js "$out/site.new"/*.html "$out/site.new"/*.css | sha256sum | cut -c1-8)"
printf '%s\n' "$version" > "$out/site.new/version.txt"
# The worker keeps every file of the page but itself and the version file, which are
# always asked of the server.
files=$(cd "$out/site.new" && find . -type f ! -name sw.js ! -name version.txt | sed 's|^\./||' | sort |
  sed "s/.*/'&'/" | paste -sd, -)
sed -i "s|@VERSION@|$version|g; s|@FILES@|$files|g" "$out/site.new/sw.js"
late_list=$(IFS=,; echo "${late[*]}")
sed -i "s|@VERSION@|$version|g; s|'@LATE@'|$late_list|g" "$out/site.new/page.js"
sed -i "s|@VERSION@|$version|g" "$out/site.new/index.html"
# Precompressed copies beside the files, for a server that sends FILE.gz to a browser
# that accepts gzip. Same modification time, so the copy is known to match.
find "$out/site.new" -type f ! -name '*.gz' ! -name '*.png' | while read -r f; do
  gzip -9 -n -c "$f" > "$f.gz"
  touch -r "$f" "$f.gz"
done
rm -rf "$out/site"
mv "$out/site.new" "$out/site"
echo "web.sh: the page is $out/site/index.html (version $version)"
