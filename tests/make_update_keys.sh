#!/bin/bash
# Test signers of the updater, never trusted by anything shipped: FOLDER gets a signer and another
# key (EC, self-signed certificates), an Ed25519 key, and their signatures over UPDATER.
# usage: make_update_keys.sh FOLDER UPDATER
set -euo pipefail
cd "$1"
updater=$2
for who in signer other; do
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$who.key" -out "$who.crt" \
    -subj "/CN=Actualizacoes de teste $who" -days 30 2>/dev/null
  openssl cms -sign -binary -in "$updater" -signer "$who.crt" -inkey "$who.key" -outform DER -out "$who.sig"
done
openssl genpkey -algorithm ed25519 -out ed.key
openssl pkey -in ed.key -pubout -out ed.pub
openssl pkeyutl -sign -inkey ed.key -rawin -in "$updater" -out ed.sig
