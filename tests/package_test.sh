#!/usr/bin/env bash
# The .deb from scripts/package.sh: its contents and fields, lintian and AppStream, then (as root)
# installed, used on port 25 by an ordinary user, and removed without a trace.
set -euo pipefail
src=$1
version=$2
fail=0
bad() { echo "FAIL: $*"; fail=1; }

deb=$(bash "$src/scripts/package.sh" | tail -1)
deb="$src/$deb"
[ -f "$deb" ] || { echo "no package at $deb"; exit 1; }
[ "$(basename "$deb")" = "zarpp_${version}_$(dpkg --print-architecture).deb" ] || bad "file name $(basename "$deb")"

work=$(mktemp -d)
chmod 755 "$work"  # the ordinary user reaches its home inside
cleanup() {
  [ -n "${relay:-}" ] && kill "$relay" 2>/dev/null || true
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null || true
  [ "${installed:-0}" = 1 ] && apt-get remove -y -qq zarpp >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/list"
for f in /usr/bin/zarpp /usr/bin/zarp-reg /usr/bin/zarp-certs /usr/bin/zarp-config \
         /usr/share/applications/zarpp.desktop /usr/share/applications/zarp-config.desktop \
         /usr/share/zarpp/zarpp.desktop /usr/share/icons/hicolor/scalable/apps/zarpp.svg \
         /usr/share/icons/hicolor/48x48/apps/zarpp.png /usr/share/metainfo/pt.ostraline.zarpp.metainfo.xml \
         /usr/share/doc/zarpp/copyright /usr/share/doc/zarpp/changelog.gz \
         /usr/share/man/man1/{zarpp,zarp-reg,zarp-certs,zarp-config}.1.gz /usr/lib/systemd/user/zarpp.service; do
  grep -qx "$f" "$work/list" || bad "$f is not in the package"
done
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zarpp ] || bad "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || bad "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || bad "Architecture: $(field Architecture)"
for d in libcap2-bin libqt6core6 libqt6widgets6 libqt6network6 libqt6dbus6 libssl3 libsqlite3-0 libc6; do
  field Depends | grep -q "\b$d\b" || bad "Depends lacks $d: $(field Depends)"
done
field Recommends | grep -q ca-certificates || bad "Recommends: $(field Recommends)"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './postinst' || bad "no postinst"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" 2>/dev/null || bad "lintian reports errors"
fi
dpkg-deb -x "$deb" "$work/root"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/pt.ostraline.zarpp.metainfo.xml" >/dev/null ||
    bad "appstreamcli validate fails"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is built and checked, but not installed"
  [ $fail -eq 0 ] && exit 77
  exit 1
fi

apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
installed=1
if command -v systemd-analyze >/dev/null; then
  # Installed, the unit's program and its manual page are where it says.
  systemd-analyze verify /usr/lib/systemd/user/zarpp.service >"$work/verify.out" 2>&1 ||
    { bad "systemd-analyze verify refuses the user service"; cat "$work/verify.out"; }
fi
[ "$(/usr/bin/zarpp --version)" = "zarpp $version" ] || bad "zarpp --version says $(/usr/bin/zarpp --version)"
for p in zarpp zarp-reg zarp-certs zarp-config; do man -w "$p" >/dev/null || bad "man -w $p"; done
getcap /usr/bin/zarpp | grep -q cap_net_bind_service || bad "getcap: $(getcap /usr/bin/zarpp)"
desktop-file-validate /usr/share/applications/zarpp.desktop /usr/share/applications/zarp-config.desktop ||
  bad "desktop-file-validate"

# An ordinary user with a home of its own, whose relay passes a message on to a local server.
home="$work/home"
mkdir -p "$home/etc" "$work/mail"
chown -R 65534:65534 "$home"
# One exec chain, so that $! of a background run is the relay itself.
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin HOME="$home"
         XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_DIRS="$home/etc"
         QT_QPA_PLATFORM=offscreen)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
coproc server { exec /usr/bin/python3 "$src/tests/smtp_server.py" "$port" "$work/mail"; }
server_pid=$server_PID
read -r -t 20 ready <&"${server[0]}" && [ "$ready" = ready ] || bad "the mail server did not start"
key='HKCU\Software\Ostraline\ZARP Plug-in'
"${as_user[@]}" zarp-reg add "$key" /v "Endereco SMTP" /d 127.0.0.1 /f >/dev/null
"${as_user[@]}" zarp-reg add "$key" /v "Porta SMTP" /d "$port" /f >/dev/null
"${as_user[@]}" zarp-reg add "$key\\Contactos\\x@destino.pt" /v Nome /d x /f >/dev/null
"${as_user[@]}" zarp-reg add "$key\\Contactos\\x@destino.pt" /v ZARP /d Nunca /f >/dev/null
if ss -ltnH 'sport = :25' | grep -q .; then
  bad "port 25 is taken on this machine"
else
  # Started as the user service starts it.
  exec_start=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/zarpp.service | sed -n 's/^ExecStart=//p')
  [ "$exec_start" = "/usr/bin/zarpp --unattended" ] || bad "the service starts $exec_start"
  # shellcheck disable=SC2086
  "${as_user[@]}" $exec_start 2>"$work/relay.err" &
  relay=$!
  for _ in $(seq 100); do ss -ltnH 'sport = :25' | grep -q . && break; sleep 0.1; done
  # Port 25 is held, and the relay keeps no capability that code loaded later could use.
  for set in CapEff CapPrm CapAmb; do
    grep -q "^$set:[[:space:]]*0000000000000000$" "/proc/$relay/status" ||
      bad "the running relay keeps $(grep "^$set:" "/proc/$relay/status")"
  done
  "${as_user[@]}" swaks --server 127.0.0.1:25 --from ana@casa.pt --to x@destino.pt --body "pelo pacote" \
    --timeout 20 >"$work/swaks.out" 2>&1 || { bad "swaks through the installed relay"; cat "$work/swaks.out"; }
  grep -q "pelo pacote" "$work/mail/msg0.eml" 2>/dev/null || { bad "the message did not reach the server"; cat "$work/relay.err"; }
  kill "$relay"
  for _ in $(seq 50); do kill -0 "$relay" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$relay" 2>/dev/null || true
  relay=
fi

apt-get remove -y -qq zarpp >/dev/null
installed=0
dpkg-query -W -f='${Status}' zarpp 2>/dev/null | grep -q "ok installed" && bad "zarpp is still installed"
while read -r f; do
  [ -f "$f" ] && bad "$f is left after removal"
done <"$work/list"
left=$(find /usr -name '*zarp*' 2>/dev/null)
[ -z "$left" ] || bad "left in /usr: $left"
[ $fail -eq 0 ] && echo "1 passed, 0 failed"
exit $fail
