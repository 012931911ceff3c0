#!/usr/bin/env bash
# Makes the development CA hierarchy and the test certificates again, into this folder.
# Nothing here is trusted by what we ship: tests trust the root through "Emissores".
#
#   root.crt          ZARP Dev Root CA (self-signed)
#   inter.crt         ZARP Dev Intermediate CA, issued by the root
#   orphan-ca.crt     ZARP Dev Orphan CA, issued by the root; tests never install it
#   impostor.crt      bears the intermediate's name, issued by the root, with a key of its own
#   ana.p12           Ana Teste <ana@origem.pt>: digital signature, e-mail protection; empty password
#   ana-pw.p12        the same certificate and key, password "segredo" (certificates encrypted too)
#   ana-legacy.p12    the same, in the legacy RC2/3DES form older systems export; empty password
#   ana-cadeia.pem    the intermediate, then Ana Teste, then her key encrypted with "segredo"
#   ana2.pem          Ana Segunda, e-mail only as the subject's emailAddress (Ana@Origem.PT); cert + key
#   expired.pem       Ana Expirada: expired in 2019
#   nosig.pem         Ana Sem Assinatura: key encipherment only
#   clientauth.pem    Ana Cliente: client authentication EKU only
#   self.pem          Ana Propria: self-signed
#   orphan.pem        Ana Orfa: issued by the orphan CA
#   *.key             the private keys
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/new"
: > "$work/index.txt"
echo 0A1B2C3D4E01 > "$work/serial"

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
email_in_dn = yes
[any]
commonName = supplied
organizationName = optional
emailAddress = optional
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[root]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[inter]
basicConstraints = critical,CA:true,pathlen:0
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[user]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,nonRepudiation
extendedKeyUsage = emailProtection
subjectAltName = email:ana@origem.pt
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[user_dn_email]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,nonRepudiation
extendedKeyUsage = emailProtection
subjectKeyIdentifier = hash
[nosig]
basicConstraints = CA:false
keyUsage = critical,keyEncipherment
extendedKeyUsage = emailProtection
subjectAltName = email:ana@origem.pt
[clientauth]
basicConstraints = CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = clientAuth
subjectAltName = email:ana@origem.pt
[self]
basicConstraints = CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = emailProtection
subjectAltName = email:ana@origem.pt
CNF

key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key" 2>/dev/null; }
csr() { openssl req -new -key "$1.key" -subj "$2" -config "$work/ca.cnf" -out "$work/$1.csr"; }
# sign NAME ISSUER EXTENSIONS [START END]
sign() {
  local issuer=(-cert "$2.crt" -keyfile "$2.key")
  [ "$2" = self ] && issuer=(-selfsign -keyfile "$1.key")
  openssl ca -batch -config "$work/ca.cnf" -notext "${issuer[@]}" -extensions "$3" \
    -startdate "${4:-20200101000000Z}" -enddate "${5:-20691231235959Z}" \
    -in "$work/$1.csr" -out "$1.crt" 2>/dev/null
}

key root; csr root "/O=ZARP Desenvolvimento/CN=ZARP Dev Root CA"; sign root self root
key inter; csr inter "/O=ZARP Desenvolvimento/CN=ZARP Dev Intermediate CA"; sign inter root inter
key orphan-ca; csr orphan-ca "/O=ZARP Desenvolvimento/CN=ZARP Dev Orphan CA"; sign orphan-ca root inter
key impostor; csr impostor "/O=ZARP Desenvolvimento/CN=ZARP Dev Intermediate CA"; sign impostor root inter

key ana; csr ana "/CN=Ana Teste"; sign ana inter user
openssl pkcs12 -export -in ana.crt -inkey ana.key -name "Ana Teste" -passout pass: -out ana.p12
openssl pkcs12 -export -in ana.crt -inkey ana.key -name "Ana Teste" -passout pass:segredo -out ana-pw.p12
openssl pkcs12 -export -legacy -in ana.crt -inkey ana.key -name "Ana Teste" -passout pass: -out ana-legacy.p12

key ana2; csr ana2 "/CN=Ana Segunda/emailAddress=Ana@Origem.PT"; sign ana2 inter user_dn_email
key expired; csr expired "/CN=Ana Expirada"; sign expired inter user 20150101000000Z 20190101000000Z
key nosig; csr nosig "/CN=Ana Sem Assinatura"; sign nosig inter nosig
key clientauth; csr clientauth "/CN=Ana Cliente"; sign clientauth inter clientauth
key self; csr self "/CN=Ana Propria"; sign self self self
key orphan; csr orphan "/CN=Ana Orfa"; sign orphan orphan-ca user

for n in ana2 expired nosig clientauth self orphan; do cat "$n.crt" "$n.key" > "$n.pem"; done
openssl pkey -in ana.key -aes256 -passout pass:segredo -out "$work/ana-enc.key"
cat inter.crt ana.crt "$work/ana-enc.key" > ana-cadeia.pem
chmod 0644 ./*.crt ./*.key ./*.p12 ./*.pem
echo "made: $(ls | grep -v make.sh | tr '\n' ' ')"
