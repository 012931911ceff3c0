#!/usr/bin/env bash
# cmake --install into a scratch prefix gives the programs, valid desktop entries and the icons.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
for f in bin/zarpp bin/zarp-reg bin/zarp-certs bin/zarp-config share/applications/zarpp.desktop \
         share/applications/zarp-config.desktop share/zarpp/zarpp.desktop \
         share/icons/hicolor/scalable/apps/zarpp.svg share/icons/hicolor/48x48/apps/zarpp.png; do
  [ -s "$prefix/$f" ] || { echo "missing: $f"; fail=1; }
done
for f in bin/zarpp bin/zarp-reg bin/zarp-certs bin/zarp-config; do [ -x "$prefix/$f" ] || { echo "not executable: $f"; fail=1; }; done
desktop-file-validate "$prefix/share/applications/zarpp.desktop" "$prefix/share/applications/zarp-config.desktop" \
  "$prefix/share/zarpp/zarpp.desktop" || fail=1
file_type=$(head -c 8 "$prefix/share/icons/hicolor/48x48/apps/zarpp.png" | od -An -c | tr -d ' \n')
[ "$file_type" = "211PNG\r\n032\n" ] || { echo "the 48 px icon is no PNG"; fail=1; }
[ $fail -eq 0 ] && echo "1 passed, 0 failed"
exit $fail
