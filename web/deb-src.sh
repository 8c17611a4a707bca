#!/usr/bin/env bash
# Adds deb-src entries for the mirror and suites this machine already installs from, so
# that `apt-get source` can fetch the Debian sources of the libraries the browser build
# compiles. Only the Debian archive's own entries are copied (matched by the release's
# code name in their suites); other repositories are left alone. Does nothing when
# source entries are already there.
set -euo pipefail
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
list=/etc/apt/sources.list.d/game-web-src.sources
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

have_src() { apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:'; }
if have_src; then exit 0; fi

entries=$(
  {
    # deb822 files: each stanza whose Types hold "deb" and whose Suites name this release.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] && [ "$f" != "$list" ] && { cat "$f"; echo; }
    done
  } | awk -v code="$codename" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && uris != "" && suites != "") {
        n = split(suites, s, " "); keep = ""
        for (i = 1; i <= n; i++) if (s[i] == code || s[i] == code "-updates") keep = keep (keep ? " " : "") s[i]
        if (keep != "") {
          print "Types: deb-src"; print "URIs: " uris; print "Suites: " keep
          print "Components: " comps
          if (signed != "") print "Signed-By: " signed
          print ""
        }
      }
      types = uris = suites = comps = signed = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    { key = $1; sub(/:$/, "", key); val = $0; sub(/^[^:]*:[ \t]*/, "", val) }
    key == "Types" { types = val } key == "URIs" { uris = val } key == "Suites" { suites = val }
    key == "Components" { comps = val } key == "Signed-By" { signed = val }
    END { flush() }'
  # One-line entries in sources.list and *.list.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    awk -v code="$codename" '$1 == "deb" {
      i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) == code || $(i + 1) == code "-updates") { $1 = "deb-src"; print "#one-line " $0 }
    }' "$f"
  done
)
if [ -z "$entries" ]; then
  echo "deb-src.sh: no Debian entry for $codename in the apt sources; add a deb-src line by hand" >&2
  exit 1
fi
{
  echo "# Added by the game's scripts/web.sh: the sources of the libraries it builds for the browser."
  printf '%s\n' "$entries" | grep -v '^#one-line '
} | "${as_root[@]}" tee "$list" >/dev/null
oneline=$(printf '%s\n' "$entries" | sed -n 's/^#one-line //p')
[ -z "$oneline" ] || printf '%s\n' "$oneline" | "${as_root[@]}" tee "${list%.sources}.list" >/dev/null
"${as_root[@]}" apt-get update >/dev/null
have_src || { echo "deb-src.sh: apt-get still finds no sources after adding $list" >&2; exit 1; }
