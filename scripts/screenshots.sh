#!/usr/bin/env bash
# Saves pictures of zarpp's windows (main window, send question, countdown, notice,
# settings, contacts, certificates, update download) and of zarp-config's three steps into docs/ or the given folder, drawn on a virtual X display. The user's own
# settings are not touched: zarpp runs with a HOME of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh >/dev/null
out=$(realpath -m "${1:-docs}")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$out"
env -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" build/ui/zarpp --screenshots "$out"
env -u WAYLAND_DISPLAY HOME="$home" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  build/config/zarp-config --screenshots "$out"
ls "$out"/*.png
