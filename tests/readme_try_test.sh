#!/usr/bin/env bash
# Runs the README's "Try it" block as written, in a home of its own, with this tree's programs.
set -uo pipefail
src=$1 tree=$2
block=$(awk '/^Try it:/ {on=1; next} on && /^    / {print substr($0, 5); got=1; next} on && got {exit}' "$src/README.md")
[ -n "$block" ] || { echo "FAIL: no Try it block in the README"; exit 1; }
home=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; pkill -P $$ 2>/dev/null; rm -rf "$home"' EXIT
cd "$home"
ln -s "$tree" build
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
set -m
bash -c "$block" >"$home/out" 2>&1 &
for _ in $(seq 100); do grep -q "END MESSAGE" "$home/out" 2>/dev/null && break; sleep 0.2; done
pkill -f "aiosmtpd -n -l 127.0.0.1:2626"; pkill -f "zarpp --port 2525 --unattended"
# The server prints the message it got; swaks echoes its own lines after " -> ".
if grep -q "^Olá do ZARP" "$home/out" && grep -q "END MESSAGE" "$home/out"; then echo "the message arrived"; exit 0; fi
echo "FAIL: the message did not arrive"; cat "$home/out"; exit 1
