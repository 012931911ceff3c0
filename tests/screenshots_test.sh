#!/usr/bin/env bash
# zarpp draws its four windows on a virtual X display (no tray there) into PNG files.
set -euo pipefail
zarpp=$1
config=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export HOME=$out/home XDG_CONFIG_HOME=$out/home/.config XDG_DATA_HOME=$out/home/.local/share
export ASAN_OPTIONS=detect_leaks=0
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$zarpp" --screenshots "$out/docs"
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$config" --screenshots "$out/docs"
fail=0
for f in janela-principal pergunta-envio contagem-inactivo aviso configuracoes contactos certificados actualizacao \
         assistente-cliente assistente-conta assistente-fim; do
  [ -s "$out/docs/$f.png" ] || { echo "missing: $f.png"; fail=1; }
done
[ $fail -eq 0 ] && echo "1 passed, 0 failed"
exit $fail
