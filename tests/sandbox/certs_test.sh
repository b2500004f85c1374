#!/usr/bin/env bash
# Checks the sandbox's development CA: it may vouch for localhost and 127.0.0.1 only, its key is
# gone once the server certificate is signed, and make-certs.sh keeps or remakes the files as it
# should. Usage: certs_test.sh MAKE_CERTS_SCRIPT INSTALLED_TLS_DIR
set -uo pipefail
make_certs="$1"
installed="$2"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
check() { # check NAME COMMAND...
  if "${@:2}" >/dev/null 2>&1; then echo "PASS  $1"; else echo "FAIL  $1"; failures=$((failures + 1)); fi
}
refused() { ! "$@"; }
same() { [ "$(cat "$1")" = "$(cat "$2")" ]; }

# The CA key never outlives the script, so catch a copy on its way to signing: a stand-in
# openssl that keeps whatever file follows -CAkey, then runs the real one.
real_openssl="$(command -v openssl)"
mkdir -p "$tmp/shim"
cat >"$tmp/shim/openssl" <<EOF
#!/usr/bin/env bash
args=("\$@")
for ((i = 0; i < \${#args[@]}; i++)); do
  [ "\${args[i]}" = -CAkey ] && cp "\${args[i+1]}" "$tmp/caught-ca.key"
done
exec "$real_openssl" "\$@"
EOF
chmod +x "$tmp/shim/openssl"

tls="$tmp/tls"
PATH="$tmp/shim:$PATH" "$make_certs" "$tls" >/dev/null
check "make-certs.sh signs with a CA key" test -s "$tmp/caught-ca.key"
check "the CA key is deleted after signing" test ! -e "$tls/ca.key"
check "no key file is left anywhere in the folder" \
  test -z "$(find "$tls" -name '*.key' ! -name server.key -o -name '.make-certs.*' | head -1)"
check "the server key is private" test "$(stat -c %a "$tls/server.key")" = 600
check "the server certificate verifies for localhost" \
  openssl verify -CAfile "$tls/ca.pem" -verify_hostname localhost "$tls/server.pem"
check "the server certificate verifies for 127.0.0.1" \
  openssl verify -CAfile "$tls/ca.pem" -verify_ip 127.0.0.1 "$tls/server.pem"

# Leaf certificates the caught key signs: only names inside the constraints may verify.
leaf() { # leaf NAME SUBJECT [SAN]
  openssl req -newkey rsa:2048 -nodes -subj "$2" -keyout "$tmp/$1.key" -out "$tmp/$1.csr" 2>/dev/null
  if [ -n "${3:-}" ]; then printf 'subjectAltName=%s\n' "$3" >"$tmp/$1.ext"; else : >"$tmp/$1.ext"; fi
  openssl x509 -req -in "$tmp/$1.csr" -CA "$tls/ca.pem" -CAkey "$tmp/caught-ca.key" -set_serial 7 -days 1 \
    -extfile "$tmp/$1.ext" -out "$tmp/$1.pem" 2>/dev/null
}
verifies() { openssl verify -CAfile "$tls/ca.pem" "$tmp/$1.pem" >"$tmp/$1.out" 2>&1; }
violates() { ! verifies "$1" && grep -q "permitted subtree violation" "$tmp/$1.out"; }
while IFS='|' read -r name subject san expected; do
  leaf "$name" "$subject" "$san"
  check "a certificate for $name $expected" "$expected" "$name"
done <<'EOF'
localhost|/CN=localhost|DNS:localhost|verifies
127.0.0.1|/CN=localhost|IP:127.0.0.1|verifies
another-host|/CN=example.com|DNS:example.com|violates
a-host-under-another-domain|/CN=localhost.example.com|DNS:localhost.example.com|violates
another-address|/CN=localhost|IP:10.0.0.1|violates
the-ipv6-loopback|/CN=localhost|IP:::1|violates
another-host-in-the-common-name-only|/CN=bank.example.com||violates
EOF

# Idempotent: complete material stays as it is, without the CA key.
cp "$tls/ca.pem" "$tmp/ca.before"
cp "$tls/server.pem" "$tmp/server.before"
"$make_certs" "$tls" >/dev/null
check "a second run keeps the CA" same "$tls/ca.pem" "$tmp/ca.before"
check "a second run keeps the server certificate" same "$tls/server.pem" "$tmp/server.before"

# Anything missing: both are made again.
rm "$tls/server.key"
"$make_certs" "$tls" >/dev/null
check "a missing server key remakes the CA too" refused same "$tls/ca.pem" "$tmp/ca.before"
check "a missing server key remakes the server certificate" refused same "$tls/server.pem" "$tmp/server.before"
check "the remade pair verifies" openssl verify -CAfile "$tls/ca.pem" -verify_hostname localhost "$tls/server.pem"
check "the remade CA key is deleted too" test ! -e "$tls/ca.key"

# Material from before the constraints (an open CA with its key beside it) is replaced.
old="$tmp/old"
mkdir -p "$old"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Open CA" -keyout "$old/ca.key" -out "$old/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$old/server.key" -out "$old/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$old/server.ext"
openssl x509 -req -in "$old/server.csr" -CA "$old/ca.pem" -CAkey "$old/ca.key" -set_serial 1 -days 30 \
  -extfile "$old/server.ext" -out "$old/server.pem" 2>/dev/null
"$make_certs" "$old" >/dev/null
check "an unconstrained CA is replaced and its key deleted" test ! -e "$old/ca.key"
check "the replacement CA is name-constrained" \
  grep -q "Name Constraints: critical" <(openssl x509 -in "$old/ca.pem" -noout -ext nameConstraints 2>/dev/null)

# What install.sh left in this checkout.
check "the installed CA key does not exist" test ! -e "$installed/ca.key"
check "the installed CA is name-constrained" \
  grep -q "Name Constraints: critical" <(openssl x509 -in "$installed/ca.pem" -noout -ext nameConstraints 2>/dev/null)

echo "$failures failed"
[ "$failures" -eq 0 ]
