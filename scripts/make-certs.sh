#!/usr/bin/env bash
# A private CA and a server certificate for the sandbox on localhost / 127.0.0.1.
# Made once per checkout and never committed; the default build compiles the CA in.
# The CA is name-constrained to localhost and 127.0.0.1 and its key is deleted right after it
# signs the server certificate, so the CA a build trusts can never vouch for another host.
set -euo pipefail
dir="$1"
mkdir -p "$dir"
cd "$dir"

constraints='nameConstraints=critical,permitted;DNS:localhost,permitted;IP:127.0.0.1/255.255.255.255'

# Kept when complete, constrained, keyless, matching and not about to expire; otherwise both
# certificates are made again (this also replaces a CA from before the constraints).
usable() {
  [ -s ca.pem ] && [ -s server.pem ] && [ -s server.key ] && [ ! -e ca.key ] || return 1
  local nc
  nc="$(openssl x509 -in ca.pem -noout -ext nameConstraints 2>/dev/null | tr -s ' \n' ' ')"
  [ "$nc" = "X509v3 Name Constraints: critical Permitted: DNS:localhost IP:127.0.0.1/255.255.255.255 " ] || return 1
  openssl verify -CAfile ca.pem -verify_hostname localhost -verify_ip 127.0.0.1 server.pem >/dev/null 2>&1 || return 1
  openssl x509 -in server.pem -noout -checkend 2592000 >/dev/null 2>&1 || return 1
  [ "$(openssl x509 -in server.pem -noout -pubkey)" = "$(openssl pkey -in server.key -pubout 2>/dev/null)" ]
}
usable && exit 0

umask 077
work="$(mktemp -d "$dir/.make-certs.XXXXXX")"
# The CA key lives only in this folder, which goes whatever happens.
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Tarnwell Sandbox CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE,pathlen:0" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -addext "$constraints" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
  >"$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -set_serial "0x$(openssl rand -hex 16)" \
  -days 825 -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
rm -f "$work/ca.key"
chmod 644 "$work/ca.pem" "$work/server.pem"
rm -f ca.key ca.srl
mv -f "$work/server.key" server.key
mv -f "$work/server.pem" server.pem
mv -f "$work/ca.pem" ca.pem
echo "sandbox TLS material in $dir"
