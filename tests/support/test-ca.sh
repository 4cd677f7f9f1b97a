#!/usr/bin/env bash
# Runs a command in a mount namespace of its own in which the system trusts
# a test certificate authority, the way a player's system trusts a real one:
# the CA is added to a copy of the system bundle, bind-mounted over
# /etc/ssl/certs/ca-certificates.crt (which GnuTLS, and with it GIO, libsoup
# and WebKit, reads). Nothing outside the namespace sees it. The command gets
# NB_TLS_DIR, a folder with key and certificate pairs for localhost:
#
#   good.{pem,key}        issued by the test CA, valid now
#   expired.{pem,key}     issued by the test CA, expired in 2020
#   wrong-name.{pem,key}  issued by the test CA for other.example
#   untrusted.{pem,key}   issued by a second CA the system does not trust
#
#   test-ca.sh -- command args...
set -euo pipefail

if [ -z "${NB_TEST_CA_NAMESPACE:-}" ]; then
  userns=()
  [ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
  export NB_TEST_CA_NAMESPACE=1
  exec unshare --mount "${userns[@]}" -- "$0" "$@"
fi
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "no command given" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/nb-test-ca.XXXXXX")
trap 'rm -rf "$dir"' EXIT
here=$PWD
cd "$dir"

quiet() { "$@" >/dev/null 2>&1 || { echo "test-ca.sh: failed: $*" >&2; "$@"; exit 1; }; }

# Two authorities: the one the system is made to trust, and a stranger.
for ca in ca stranger; do
  quiet openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Nebulark test $ca" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$ca.key" -out "$ca.pem"
  mkdir -p "$ca.db/new"
  : > "$ca.db/index.txt"
  echo 01 > "$ca.db/serial"
  cat > "$ca.cnf" <<CNF
[ca]
default_ca = this
[this]
dir = $dir/$ca.db
database = \$dir/index.txt
new_certs_dir = \$dir/new
serial = \$dir/serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
CNF
done

# leaf NAME CA SUBJECT_ALT_NAMES [openssl ca date options...]
leaf() {
  local name=$1 ca=$2 san=$3
  shift 3
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > "$name.ext"
  local cn=${san#DNS:}
  quiet openssl req -new -newkey rsa:2048 -nodes -subj "/CN=${cn%%,*}" -keyout "$name.key" -out "$name.csr"
  quiet openssl ca -batch -notext -config "$ca.cnf" -cert "$ca.pem" -keyfile "$ca.key" \
    -in "$name.csr" -out "$name.pem" -extfile "$name.ext" "$@"
}
leaf good ca "DNS:localhost,IP:127.0.0.1" -days 30
leaf expired ca "DNS:localhost,IP:127.0.0.1" -startdate 20200101000000Z -enddate 20200102000000Z
leaf wrong-name ca "DNS:other.example" -days 30
leaf untrusted stranger "DNS:localhost,IP:127.0.0.1" -days 30

bundle=/etc/ssl/certs/ca-certificates.crt
cat "$bundle" ca.pem > trusted-bundle.crt
mount --bind "$dir/trusted-bundle.crt" "$bundle"
cd "$here"

export NB_TLS_DIR=$dir
set +e
"$@"
status=$?
set -e
exit $status
