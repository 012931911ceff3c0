#!/usr/bin/env bash
# Makes the TLS test certificates again, into this folder. Nothing here is trusted by
# what we ship: tests put tls-root.crt in the user's "Root" store folder.
#
#   tls-root.crt   ZARP Dev TLS Root (self-signed)
#   server.pem     CN=localhost, names localhost and 127.0.0.1, issued by the root
#   expired.pem    the same names, expired in 2019
#   other.pem      names only outro.exemplo.pt
#   self.pem       CN=localhost, names 127.0.0.1, self-signed
#   unknown.pem    names 127.0.0.1, issued by a CA no store holds
#   *.pem hold the certificate, then its key
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/new"
: > "$work/index.txt"
echo 0C1D2E3F0001 > "$work/serial"
cat > "$work/ca.cnf" <<CNF
[ca]
default_ca = dev
[dev]
database = $work/index.txt
new_certs_dir = $work/new
serial = $work/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
organizationName = optional
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[other]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:outro.exemplo.pt
[self]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,keyEncipherment,keyCertSign
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
CNF
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/$1.key" 2>/dev/null; }
csr() { openssl req -new -key "$work/$1.key" -subj "$2" -config "$work/ca.cnf" -out "$work/$1.csr"; }
# sign NAME ISSUER EXTENSIONS [START END]
sign() {
  local issuer=(-cert "$work/$2.crt" -keyfile "$work/$2.key")
  [ "$2" = self ] && issuer=(-selfsign -keyfile "$work/$1.key")
  openssl ca -batch -config "$work/ca.cnf" -notext "${issuer[@]}" -extensions "$3" \
    -startdate "${4:-20200101000000Z}" -enddate "${5:-20691231235959Z}" \
    -in "$work/$1.csr" -out "$work/$1.crt" 2>/dev/null
}
selfca() { key "$1"; csr "$1" "$2"; openssl ca -batch -config "$work/ca.cnf" -notext -selfsign \
  -keyfile "$work/$1.key" -extensions ca_ext -startdate 20200101000000Z -enddate 20691231235959Z \
  -in "$work/$1.csr" -out "$work/$1.crt" 2>/dev/null; }

selfca tls-root "/O=ZARP Desenvolvimento/CN=ZARP Dev TLS Root"
selfca stranger "/O=Outra Entidade/CN=Stranger CA"
key server; csr server "/CN=localhost"; sign server tls-root server
key expired; csr expired "/CN=localhost"; sign expired tls-root server 20150101000000Z 20190101000000Z
key other; csr other "/CN=outro.exemplo.pt"; sign other tls-root other
key self; csr self "/CN=localhost"; sign self self self
key unknown; csr unknown "/CN=localhost"; sign unknown stranger server

cp "$work/tls-root.crt" tls-root.crt
for n in server expired other self unknown; do cat "$work/$n.crt" "$work/$n.key" > "$n.pem"; done
chmod 0644 ./*.crt ./*.pem
echo "made: $(ls | grep -v make.sh | tr '\n' ' ')"
