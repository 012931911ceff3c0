#!/usr/bin/env bash
# Builds a Release tree in build-release/ and writes build/zarpp_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
dir=build-release
# Debian's hardening flags (stack protector, fortify, relro, bind-now) on top of Release;
# no debug information, since CPack strips the programs.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS | sed 's/ *-g / /') $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARP_TESTS=OFF -DZARP_BENCH=OFF -DZARP_PACKAGED=ON "$@" >/dev/null
cmake --build "$dir" -j2
(cd "$dir" && cpack -G DEB >/dev/null)
mkdir -p build
deb=$(ls "$dir"/zarpp_*.deb)
cp "$deb" build/
echo "build/$(basename "$deb")"
