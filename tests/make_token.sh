#!/usr/bin/env bash
# Test tokens holding the development CA's user "ana": her key and certificate under one id.
#   make_token.sh softhsm DIR LABEL PIN [always]
#                                           a SoftHSM2 token; DIR/softhsm2.conf is its SOFTHSM2_CONF;
#                                           "always": the key wants its PIN for every signature
#   make_token.sh nss DIR [PASSWORD]        an NSS database (cert9.db, key4.db) as Thunderbird keeps it
set -euo pipefail
devca="$(cd "$(dirname "$0")/data/devca" && pwd)"
kind=$1 dir=$2
mkdir -p "$dir"
case "$kind" in
softhsm)
  label=$3 pin=$4
  mkdir -p "$dir/tokens"
  printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' "$dir" > "$dir/softhsm2.conf"
  export SOFTHSM2_CONF="$dir/softhsm2.conf"
  softhsm2-util --init-token --free --label "$label" --pin "$pin" --so-pin 87654321 >/dev/null
  tool() {
    pkcs11-tool --module /usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so --token-label "$label" --login --pin "$pin" \
      --id 01 --label ana "$@" >/dev/null 2>&1
  }
  openssl pkey -in "$devca/ana.key" -outform DER -out "$dir/chave.der"
  openssl pkey -in "$devca/ana.key" -pubout -outform DER -out "$dir/publica.der"
  openssl x509 -in "$devca/ana.crt" -outform DER -out "$dir/ana.der"
  if [ "${5:-}" = always ]; then tool --write-object "$dir/chave.der" --type privkey --always-auth
  else tool --write-object "$dir/chave.der" --type privkey; fi
  rm -f "$dir/chave.der"
  tool --write-object "$dir/publica.der" --type pubkey
  tool --write-object "$dir/ana.der" --type cert
  ;;
nss)
  pw="$dir/.senha"
  printf '%s\n' "${3:-}" > "$pw"
  if [ -n "${3:-}" ]; then certutil -N -d "sql:$dir" -f "$pw"; else certutil -N -d "sql:$dir" --empty-password; fi
  pk12util -i "$devca/ana.p12" -d "sql:$dir" -W "" -k "$pw" >/dev/null
  rm -f "$pw"
  ;;
*) echo "usage: make_token.sh softhsm DIR LABEL PIN | nss DIR [PASSWORD]" >&2; exit 2 ;;
esac
