#!/bin/bash
# The Debian package of the room service (cmake/packaging.cmake): made by CPack from the
# build, unpacked (dpkg-deb -x) into a scratch root, and the installed binary run with
# the installed options and limits against the installed site.
#   package.sh BUILD SITE
set -u
build=$(cd "$1" && pwd); site="$2"
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
spid=
trap '[ -n "$spid" ] && kill $spid 2>/dev/null; rm -rf "$dir"' EXIT
fail=0
check() {  # WHAT COMMAND...: one line per check
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}

# The package ships the site the build was configured with (GAME_WEB_SITE), which must
# be the one given.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$dir/out" >"$dir/cpack.log" 2>&1 ||
  { cat "$dir/cpack.log"; echo "FAIL cpack"; exit 1; }
deb=$(ls "$dir"/out/room-server_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$dir/cpack.log"; echo "FAIL no room-server_*.deb"; exit 1; }
echo "made $(basename "$deb") ($(stat -c %s "$deb") bytes)"
dpkg-deb -f "$deb" Package Depends >"$dir/control"
check "named room-server" grep -qx "Package: room-server" "$dir/control"
for lib in libenet7 libhiredis ssl-cert; do check "depends on $lib" grep -q "^Depends:.*$lib" "$dir/control"; done
check "its settings are kept as the operator's" sh -c "dpkg-deb --ctrl-tarfile '$deb' | tar -xO ./conffiles | grep -qx /etc/room-server/settings.json"

root=$dir/root
dpkg-deb -x "$deb" "$root"
unit=$root/usr/lib/systemd/system/room-server.service
for f in usr/bin/room-server etc/default/room-server etc/room-server/settings.json usr/share/room-server/site/index.html \
         usr/share/doc/room-server/deploy.md; do
  check "ships /$f" test -s "$root/$f"
done
for opt in DynamicUser=yes ProtectSystem=strict NoNewPrivileges=yes ProtectHome=yes "CapabilityBoundingSet=" \
           "EnvironmentFile=-/etc/default/room-server"; do
  check "the unit has $opt" grep -qx -- "$opt" "$unit"
done
check "the site is the one built" diff -r "$site" "$root/usr/share/room-server/site"
if command -v systemd-analyze >/dev/null && [ -d /run/systemd/system ]; then
  check "systemd-analyze verify" systemd-analyze verify "$unit"
fi

# The service as the unit starts it: the installed binary, the limits file and the
# options of /etc/default, with the paths under the scratch root and a free loopback port.
opts=$(. "$root/etc/default/room-server"; echo "$ROOM_SERVER_OPTIONS")
opts=${opts//\/usr\/share\/room-server/$root/usr/share/room-server}
opts=${opts/--host 0.0.0.0/--host 127.0.0.1}
opts=${opts/--port 5057/}
. "$here/room_server.sh"
# shellcheck disable=SC2086
start_room_server "$root/usr/bin/room-server" "$dir" --settings "$root/etc/room-server/settings.json" $opts
probe=$build/tests/e2e/web_probe
for f in index.html game.js game.wasm game.data; do
  want=$(stat -c %s "$site/$f")
  got=$("$probe" http "$port" "/$f" 2>&1)
  case "$got" in "200 "*" $want") echo "ok   /$f: $got" ;; *) echo "FAIL /$f: got '$got', want 200 and $want bytes"; fail=1 ;; esac
done
kill -TERM $spid; wait $spid; src=$?; spid=
check "the installed room-server stops cleanly" test $src -eq 0
[ $fail -eq 0 ] || cat "$dir/server.log"
exit $fail
