#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, when missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config qt6-base-dev libssl-dev libsqlite3-dev libgtest-dev
          openssl sqlite3 swaks msmtp python3 python3-aiosmtpd python3-dbus python3-gi dbus-daemon procps xvfb xauth desktop-file-utils
          fonts-dejavu-core dpkg-dev lintian appstream libcap2-bin man-db iproute2 clang libclang-rt-14-dev
          libp11-dev libp11-kit-dev libnss3 libnss3-tools softhsm2 opensc gpgsm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
