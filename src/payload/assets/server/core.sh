#!/usr/bin/env bash
# deploy-proxy.sh - turn a fresh Ubuntu/Debian machine into a personal proxy:
#   Xray-core   VLESS + REALITY + XTLS-Vision on TCP 443
#   Hysteria 2  QUIC on UDP 443 with salamander obfuscation
#   nginx       TCP 80, permanent redirect to HTTPS
#   sshd        a second SSH listener on TCP 8443 as a fallback
#   kernel      BBR congestion control with fq, larger socket buffers
#
# Without --rotate the credentials found in the environment are reused
# (UUID_PHONE, UUID_LAPTOP, SHORTID_PHONE, SHORTID_LAPTOP, REALITY_PRIVATE_KEY,
# HY2_PASSWORD, HY2_OBFS_PASSWORD; optionally HY2_CERT_PEM and HY2_KEY_PEM),
# so existing clients only need the new server address.
# EXPIRES_AT (UTC, like 2006-01-02T15:04:05Z) arms a timer that powers the
# machine off at that moment, whatever happens to the rest of the install.
# HOP_PORTS (LOW-HIGH, like 20000-40000) forwards that UDP range to Hysteria's
# port 443 with nftables, for clients that hop between ports.
# MAX_TRAFFIC_BYTES (with MAX_TRAFFIC_LABEL, its text for messages, like
# 100GB) installs a timer that counts the month's outbound bytes every minute
# and powers the machine off once they reach that many.
# FINGERPRINT (default chrome) is the uTLS fingerprint the client files name.
# CDN_WS_PATH and the other CDN_ variables (see the CDN route's part) serve
# a WebSocket path and a subscription to CloudFront on TCP 8080.
# XHTTP_PORT and XHTTP_PATH add a VLESS + REALITY inbound with Xray's XHTTP
# transport on that TCP port (and, with the CDN route, that path through
# CloudFront).
#
# Usage: sudo bash deploy-proxy.sh [options]
#   --rotate                 Generate new UUIDs, REALITY keypair, and passwords
#   --ip ADDR                Public IP to write into client configs (default: autodetect)
#   --sni DOMAIN             REALITY/masquerade domain (www.microsoft.com)
#   --xray-version VER       Xray-core tag without "v" (default: 26.3.27)
#   --hysteria-version VER   Hysteria tag without "v" (default: 2.12.2)
#   --no-ssh-alt             Do not add the port 8443 SSH listener
#   --ufw                    Configure ufw to allow 22, 80, 443/tcp, 443/udp, 8443
#   --skip-checksum          Skip release checksum verification (not recommended)
#   --out-dir DIR            Where to write client artifacts (default: invoking user's home)
#   -h, --help               Show this help
set -euo pipefail

# --- settings ---------------------------------------------------------------
DEFAULT_SNI="www.microsoft.com"
DOH_SERVER="1.1.1.1"
RELEASE_HOST="${VORN_RELEASE_HOST:-https://github.com}"
IMDS_URL="${VORN_IMDS_URL:-http://169.254.169.254}"
IP_ECHO_SERVICES=(https://checkip.amazonaws.com https://api.ipify.org https://ifconfig.me)
XRAY_DOCS="https://github.com/XTLS/Xray-core"
HYSTERIA_DOCS="https://v2.hysteria.network/"

XRAY_VERSION="${XRAY_VERSION:-26.3.27}"
HYSTERIA_VERSION="${HYSTERIA_VERSION:-2.12.2}"
SNI_DOMAIN="${SNI_DOMAIN:-$DEFAULT_SNI}"
REALITY_DEST="${REALITY_DEST:-}"
CREDENTIAL_VARS=(UUID_PHONE UUID_LAPTOP SHORTID_PHONE SHORTID_LAPTOP
    REALITY_PRIVATE_KEY HY2_PASSWORD HY2_OBFS_PASSWORD)
for v in "${CREDENTIAL_VARS[@]}" HY2_CERT_PEM HY2_KEY_PEM; do
    declare "$v=${!v:-}"
done
SUDO_USER="${SUDO_USER:-}"
# The client files and the firewall name the hopping range, if any.
HOP_PORTS="${HOP_PORTS:-}"
FINGERPRINT="${FINGERPRINT:-chrome}"
# Inbounds that optional parts add to Xray's configuration, each after a comma.
XRAY_EXTRA_INBOUNDS=""

PUBLIC_IP=""
ADD_SSH_ALT=1
SKIP_CHECKSUM=0
OUT_DIR=""
SSH_ALT_PORT=8443

XRAY=/usr/local/bin/xray
XRAY_CONFIG=/usr/local/etc/xray/config.json
HY_DIR=/etc/hysteria
NGINX_SITE=/etc/nginx/sites-available/redirect.conf

say()  { printf '\n\033[1;36m==> %s\033[0m\n' "$*"; }
info() { printf '    %s\n' "$*"; }
warn() { printf '\033[1;33m[!] %s\033[0m\n' "$*" >&2; }
die()  { FAIL_REASON="$*"; printf '\033[1;31m[x] %s\033[0m\n' "$*" >&2; exit 1; }

# The copy a server carries has no header comments: it names its options.
# The by-hand part replaces this with the header above.
# shellcheck disable=SC2317
usage() {
    echo "Usage: sudo bash deploy-proxy.sh [--ip ADDR] [--sni DOMAIN] [--xray-version VER] [--hysteria-version VER] [--no-ssh-alt] [--skip-checksum] [--out-dir DIR]"
}

# Writes stdin to a new file nobody else can read, even while it is being
# written; noclobber makes the creation exclusive, so no planted link is followed.
write_private() {
    rm -f "$1"
    (umask 077 && set -C && cat > "$1")
}

# Text after "Label: " on the first line matching the pattern.
value_after_colon() {
    grep -E "$1" | head -n 1 | sed -E 's/^[^:]*:[[:space:]]*//' || true
}

fetch() {
    curl -fsSL --retry 3 -o "$2" "$1"
}

need_value() {
    [[ $# -ge 2 && -n "$2" ]] || die "$1 needs a value (try --help)"
}

# The cover domain goes into JSON, YAML and the certificate's subject; only a
# DNS host name, at most 64 characters (the subject's limit), is safe in all.
is_host_name() {
    local label='[0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-]+'
    [[ ${#1} -le 64 && $1 =~ ^$label(\.$label)*$ ]]
}

# Where REALITY forwards other handshakes: a host name and a port.
is_destination() {
    [[ $1 =~ ^(.*):([0-9]{1,5})$ ]] && is_host_name "${BASH_REMATCH[1]}"
}

# --- progress report ------------------------------------------------------------
# One line per step in a fixed shape that vorn reads back from the machine's
# console: cloud-init passes this script's output to the serial console (and
# the user data tees it into the log), so the lines reach both.
STEPS=9
STEP=0
STEP_AT=""
FAIL_AT=""
FAIL_REASON=""
FAILED_COMMAND=""
WORK=""

step() {
    STEP=$((STEP + 1))
    STEP_AT="$STEP/$STEPS $1"
    printf 'vorn-provision: step %s\n' "$STEP_AT"
}

# From the first step on, a copy of the output keeps the lines that the
# failure report repeats below its marker.
start_report() {
    OUTPUT_COPY="$(mktemp /tmp/vorn-provision-output.XXXXXX)"
    exec 3>&1 4>&2
    exec > >(tee -a "$OUTPUT_COPY")
    COPY_OUT=$!
    exec 2> >(tee -a "$OUTPUT_COPY" >&2)
    COPY_ERR=$!
    trap 'FAILED_COMMAND=$BASH_COMMAND' ERR
    trap finish EXIT
}

finish() {
    local status=$?
    rm -rf "$WORK"
    # Both copies drained first, so the marker comes after every line.
    exec >&3 2>&4
    wait "$COPY_OUT" "$COPY_ERR" 2>/dev/null || true
    if [[ $status -eq 0 ]]; then
        echo "vorn-provision: ready"
    else
        # The ERR trap does not reach into functions; in this EXIT trap
        # BASH_COMMAND still names the command that failed there.
        printf 'vorn-provision: failed at step %s: %s\n' "${FAIL_AT:-$STEP_AT}" \
            "${FAIL_REASON:-command failed (status $status): ${FAILED_COMMAND:-$BASH_COMMAND}}"
        # Without the markers, so the failure stays the latest one.
        grep -v '^vorn-provision: ' "$OUTPUT_COPY" | tail -n 10 || true
    fi
    rm -f "$OUTPUT_COPY"
}

# --- optional parts -------------------------------------------------------------
# Each optional feature is a part of its own that adds functions to the
# install's stages (check, preflight, packages, units, services, health, summary) and
# services to its health checks; the copy a server carries holds only the parts its
# launch asked for.
declare -A STAGES=()
HEALTH_SERVICES=(xray hysteria-server nginx)

on() {
    STAGES[$1]+=" $2"
}

run_stage() {
    local f
    for f in ${STAGES[$1]:-}; do
        "$f"
    done
}

# --- by hand --------------------------------------------------------------------
# A run by hand may mint new credentials (--rotate), make a certificate of its
# own and configure ufw (--ufw). The by-hand part that does so replaces the
# two functions below and usage(); only the standalone script carries it. The
# copy a server carries gets every credential and the certificate from its
# user data.
ROTATE=0
CONFIGURE_UFW=0

# Replaced in the standalone script, where shellcheck finds them unreachable.
# shellcheck disable=SC2317
by_hand_option() {
    die "$1 is only in the standalone deploy-proxy.sh that comes with vorn"
}

# shellcheck disable=SC2317
generate_certificate() {
    die "HY2_CERT_PEM and HY2_KEY_PEM are not set; export both, or run the standalone deploy-proxy.sh that comes with vorn"
}
