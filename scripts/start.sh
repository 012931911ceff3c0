#!/usr/bin/env bash
# Installs what is missing, builds, and starts zarpp with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh >/dev/null
# Without a display the relay runs on the offscreen platform, unattended.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
exec build/ui/zarpp "$@"
