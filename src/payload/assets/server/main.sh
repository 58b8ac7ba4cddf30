# --- arguments ----------------------------------------------------------------
while [[ $# -gt 0 ]]; do
    case "$1" in
        --rotate|--ufw) by_hand_option "$1" ;;
        --ip) need_value "$@"; PUBLIC_IP="$2"; shift ;;
        --sni) need_value "$@"; SNI_DOMAIN="$2"; REALITY_DEST="$2:443"; shift ;;
        --xray-version) need_value "$@"; XRAY_VERSION="$2"; shift ;;
        --hysteria-version) need_value "$@"; HYSTERIA_VERSION="$2"; shift ;;
        --no-ssh-alt) ADD_SSH_ALT=0 ;;
        --skip-checksum) SKIP_CHECKSUM=1 ;;
        --out-dir) need_value "$@"; OUT_DIR="$2"; shift ;;
        -h|--help) usage; exit 0 ;;
        *) printf 'Unknown option: %s (try --help)\n' "$1" >&2; exit 1 ;;
    esac
    shift
done
start_report
step "checking the system"
REALITY_DEST="${REALITY_DEST:-$SNI_DOMAIN:443}"
HOST_RULE="a DNS host name (letters, digits and hyphens, dots between labels, at most 64 characters)"
is_host_name "$SNI_DOMAIN" || die "SNI domain must be $HOST_RULE, got $(printf '%q' "$SNI_DOMAIN")"
is_destination "$REALITY_DEST" ||
    die "REALITY_DEST must be $HOST_RULE and a port, got $(printf '%q' "$REALITY_DEST")"
case "$FINGERPRINT" in
    chrome|firefox|safari|ios|android|edge|360|qq|random|randomized) ;;
    *) die "FINGERPRINT must be a uTLS fingerprint name, got $(printf '%q' "$FINGERPRINT")" ;;
esac
run_stage check

# --- preflight ------------------------------------------------------------------
say "Preflight checks"
[[ $EUID -eq 0 ]] || die "Run this as root:  sudo bash $0"

# What must hold even when the install fails later (an expiry, a traffic
# cap) is armed first.
run_stage preflight

if [[ -r /etc/os-release ]]; then
    # shellcheck disable=SC1091
    . /etc/os-release
    info "OS: ${PRETTY_NAME:-unknown}"
    case "${ID:-}" in
        ubuntu|debian) ;;
        *) warn "Tested on Ubuntu/Debian; '${ID:-?}' may need adjustment." ;;
    esac
else
    warn "No /etc/os-release; proceeding blind."
fi

case "$(uname -m)" in
    x86_64|amd64) XRAY_ASSET=Xray-linux-64.zip; HY_ASSET=hysteria-linux-amd64 ;;
    aarch64|arm64) XRAY_ASSET=Xray-linux-arm64-v8a.zip; HY_ASSET=hysteria-linux-arm64 ;;
    *) die "Unsupported architecture: $(uname -m)" ;;
esac
info "Architecture: $(uname -m)  ->  $XRAY_ASSET / $HY_ASSET"

TARGET_USER="${SUDO_USER:-root}"
# Under cloud-init nobody ran sudo: an existing output directory's own user
# (ubuntu's home) is the one who must read the client files.
if [[ -z "$SUDO_USER" && -n "$OUT_DIR" && -d "$OUT_DIR" ]]; then
    dir_owner="$(stat -L -c %U "$OUT_DIR")"
    [[ $dir_owner == root || $dir_owner == UNKNOWN ]] || TARGET_USER="$dir_owner"
fi
if [[ -z "$OUT_DIR" ]]; then
    OUT_DIR="$(getent passwd "$TARGET_USER" | cut -d: -f6 || true)"
    OUT_DIR="${OUT_DIR:-/root}"
fi
mkdir -p "$OUT_DIR"
info "Client artifacts will be written to: $OUT_DIR"

# --- packages -------------------------------------------------------------------
step "installing packages"
say "Installing base packages"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq curl unzip openssl ca-certificates nginx >/dev/null
info "curl, unzip, openssl, ca-certificates, nginx installed"
run_stage packages

# --- public address -------------------------------------------------------------
step "finding the public address"
say "Determining public IP"
if [[ -z "$PUBLIC_IP" ]]; then
    token="$(curl -fsS -m 3 -X PUT -H 'X-aws-ec2-metadata-token-ttl-seconds: 60' \
        "$IMDS_URL/latest/api/token" 2>/dev/null || true)"
    if [[ -n "$token" ]]; then
        PUBLIC_IP="$(curl -fsS -m 3 -H "X-aws-ec2-metadata-token: $token" \
            "$IMDS_URL/latest/meta-data/public-ipv4" 2>/dev/null || true)"
    fi
    for service in "${IP_ECHO_SERVICES[@]}"; do
        [[ -z "$PUBLIC_IP" ]] || break
        PUBLIC_IP="$(curl -fsS -m 5 "$service" 2>/dev/null | tr -d '[:space:]' || true)"
    done
fi
# The address goes unescaped into configs and links: accept a dotted quad only.
[[ "$PUBLIC_IP" =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]] ||
    die "Could not determine a public IPv4. Pass it explicitly: --ip 1.2.3.4"
info "Public IP: $PUBLIC_IP"

# --- downloads ------------------------------------------------------------------
step "downloading Xray-core and Hysteria"
say "Downloading Xray-core v${XRAY_VERSION} and Hysteria v${HYSTERIA_VERSION}"
WORK="$(mktemp -d /tmp/proxy-deploy.XXXXXX)"
XRAY_BASE="$RELEASE_HOST/XTLS/Xray-core/releases/download/v$XRAY_VERSION"
HY_BASE="$RELEASE_HOST/apernet/hysteria/releases/download/app/v$HYSTERIA_VERSION"
fetch "$XRAY_BASE/$XRAY_ASSET" "$WORK/$XRAY_ASSET" || die "Xray download failed"
fetch "$XRAY_BASE/$XRAY_ASSET.dgst" "$WORK/$XRAY_ASSET.dgst" || warn "Xray .dgst unavailable"
fetch "$HY_BASE/$HY_ASSET" "$WORK/hysteria" || die "Hysteria download failed"
fetch "$HY_BASE/hashes.txt" "$WORK/hashes.txt" || warn "Hysteria hashes.txt unavailable"

# --- checksums ------------------------------------------------------------------
# First whole run of 64 lower-case hex digits on the lines of file $2 matching $1
# (the line match ignores case, the digits do not).
digest_in() {
    grep -iE "$1" "$2" 2>/dev/null | grep -owE '[0-9a-f]{64}' | head -n 1 || true
}

# Arguments: label, asset, file, expected digest.
verify() {
    local got
    [[ -n "$4" ]] || die "No SHA-256 found for $2 (use --skip-checksum to override)"
    got="$(sha256sum "$3" | cut -d' ' -f1)"
    [[ "$got" == "$4" ]] || die "$1 checksum MISMATCH: expected $4, got $got"
}

if [[ $SKIP_CHECKSUM -eq 1 ]]; then
    warn "Checksum verification skipped by request."
else
    say "Verifying checksums"
    want="$(digest_in '^SHA2?-?256' "$WORK/$XRAY_ASSET.dgst")"
    verify Xray "$XRAY_ASSET" "$WORK/$XRAY_ASSET" "$want"
    info "Xray  OK  $want"
    # Lines name paths like build/hysteria-linux-amd64; the -avx variant must not match.
    want="$(digest_in "(^|[[:space:]*/])$HY_ASSET\$" "$WORK/hashes.txt")"
    verify Hysteria "$HY_ASSET" "$WORK/hysteria" "$want"
    info "Hysteria OK  $want"
fi

# --- binaries -------------------------------------------------------------------
step "installing binaries"
say "Installing binaries"
systemctl stop xray hysteria-server >/dev/null 2>&1 || true
mkdir "$WORK/xray"
unzip -q -o "$WORK/$XRAY_ASSET" -d "$WORK/xray"
install -m 755 "$WORK/xray/xray" "$XRAY"
install -d -m 755 /usr/local/share/xray /usr/local/etc/xray
install -m 644 "$WORK/xray/geoip.dat" "$WORK/xray/geosite.dat" /usr/local/share/xray/
install -m 755 "$WORK/hysteria" /usr/local/bin/hysteria
xray_version="$("$XRAY" version)"
info "xray     -> ${xray_version%%$'\n'*}"
info "hysteria -> /usr/local/bin/hysteria (v${HYSTERIA_VERSION})"

say "Creating service accounts"
for u in xray hysteria; do
    if id -u "$u" >/dev/null 2>&1; then
        info "user '$u' already exists"
    else
        useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$u"
        info "user '$u' created"
    fi
done

# --- credentials ----------------------------------------------------------------
step "writing the configuration"
say "Preparing credentials"
if [[ $ROTATE -eq 1 ]]; then
    mint_credentials
else
    for v in "${CREDENTIAL_VARS[@]}"; do
        [[ -n "${!v}" ]] || die "$v is not set; export it, or use --rotate to mint new credentials"
    done
    info "Reusing the original secrets — clients only need the new server IP"
fi
# Xray 25.8.29 to 26.2.x print the public key as a bare "Password:" line.
REALITY_PUBLIC_KEY="$("$XRAY" x25519 -i "$REALITY_PRIVATE_KEY" |
    value_after_colon 'PublicKey|Public key|^Password:')" || true
[[ -n "$REALITY_PUBLIC_KEY" ]] || die "Could not derive the REALITY public key"
info "REALITY public key: $REALITY_PUBLIC_KEY"

# --- xray -------------------------------------------------------------------------
say "Writing $XRAY_CONFIG"
write_private "$XRAY_CONFIG" <<EOF
{
  "log": {
    "loglevel": "warning"
  },
  "inbounds": [
    {
      "tag": "vless-reality",
      "listen": "0.0.0.0",
      "port": 443,
      "protocol": "vless",
      "settings": {
        "clients": [
          {
            "id": "${UUID_PHONE}",
            "flow": "xtls-rprx-vision",
            "email": "phone"
          },
          {
            "id": "${UUID_LAPTOP}",
            "flow": "xtls-rprx-vision",
            "email": "laptop"
          }
        ],
        "decryption": "none"
      },
      "streamSettings": {
        "network": "tcp",
        "security": "reality",
        "realitySettings": {
          "show": false,
          "dest": "${REALITY_DEST}",
          "xver": 0,
          "serverNames": [
            "${SNI_DOMAIN}"
          ],
          "privateKey": "${REALITY_PRIVATE_KEY}",
          "shortIds": [
            "${SHORTID_PHONE}",
            "${SHORTID_LAPTOP}"
          ]
        }
      },
      "sniffing": {
        "enabled": true,
        "destOverride": [
          "http",
          "tls",
          "quic"
        ],
        "routeOnly": false
      }
    }${XRAY_EXTRA_INBOUNDS}
  ],
  "outbounds": [
    {
      "tag": "direct",
      "protocol": "freedom",
      "settings": {
        "domainStrategy": "UseIPv4v6"
      }
    },
    {
      "tag": "block",
      "protocol": "blackhole",
      "settings": {}
    }
  ],
  "routing": {
    "domainStrategy": "IPIfNonMatch",
    "rules": [
      {
        "type": "field",
        "ip": [
          "geoip:private"
        ],
        "outboundTag": "block"
      },
      {
        "type": "field",
        "protocol": [
          "bittorrent"
        ],
        "outboundTag": "block"
      }
    ]
  }
}
EOF
chown root:xray "$XRAY_CONFIG"
chmod 640 "$XRAY_CONFIG"
# The geoip rule needs the assets, which the unit points Xray at the same way.
xray_test() { XRAY_LOCATION_ASSET=/usr/local/share/xray "$XRAY" run -test -config "$XRAY_CONFIG"; }
if xray_test >/dev/null 2>&1; then
    info "config.json validates"
else
    warn "xray -test reported a problem; see the output below"
    xray_test || true
fi

# --- hysteria ---------------------------------------------------------------------
say "Writing $HY_DIR and generating the self-signed certificate"
install -d -m 755 "$HY_DIR"
if [[ -n "$HY2_CERT_PEM" && -n "$HY2_KEY_PEM" ]]; then
    printf '%s\n' "$HY2_KEY_PEM" | write_private "$HY_DIR/key.pem"
    printf '%s\n' "$HY2_CERT_PEM" > "$HY_DIR/cert.pem"
    info "using the certificate supplied via HY2_CERT_PEM / HY2_KEY_PEM"
else
    generate_certificate
fi
write_private "$HY_DIR/config.yaml" <<EOF
listen: :443

tls:
  cert: $HY_DIR/cert.pem
  key: $HY_DIR/key.pem

obfs:
  type: salamander
  salamander:
    password: ${HY2_OBFS_PASSWORD}

auth:
  type: password
  password: ${HY2_PASSWORD}

masquerade:
  type: proxy
  proxy:
    url: https://${SNI_DOMAIN}/
    rewriteHost: true

quic:
  initStreamReceiveWindow: 8388608
  maxStreamReceiveWindow: 8388608
  initConnReceiveWindow: 20971520
  maxConnReceiveWindow: 20971520

acl:
  inline:
    - reject(127.0.0.0/8)
    - reject(10.0.0.0/8)
    - reject(172.16.0.0/12)
    - reject(192.168.0.0/16)
    - reject(169.254.0.0/16)
    - reject(::1/128)
    - reject(fc00::/7)
    - reject(fe80::/10)
EOF
chown -R hysteria:hysteria "$HY_DIR"
chmod 600 "$HY_DIR/config.yaml" "$HY_DIR/key.pem"
chmod 644 "$HY_DIR/cert.pem"
fingerprint="$(openssl x509 -in "$HY_DIR/cert.pem" -noout -fingerprint -sha256)"
CERT_PIN="${fingerprint#*=}"
info "Certificate pinSHA256: $CERT_PIN"

# --- systemd units ----------------------------------------------------------------
say "Installing systemd units"
cat > /etc/systemd/system/xray.service <<EOF
[Unit]
Description=Xray Service (VLESS + REALITY)
Documentation=$XRAY_DOCS
After=network-online.target nss-lookup.target
Wants=network-online.target

[Service]
Type=simple
User=xray
Group=xray
Environment=XRAY_LOCATION_ASSET=/usr/local/share/xray
ExecStart=$XRAY run -config $XRAY_CONFIG
Restart=on-failure
RestartSec=5
LimitNOFILE=1048576
NoNewPrivileges=true
AmbientCapabilities=CAP_NET_BIND_SERVICE
CapabilityBoundingSet=CAP_NET_BIND_SERVICE
ProtectSystem=strict
ProtectHome=true
PrivateTmp=true
ProtectKernelTunables=true
ProtectControlGroups=true
RestrictSUIDSGID=true

[Install]
WantedBy=multi-user.target
EOF
cat > /etc/systemd/system/hysteria-server.service <<EOF
[Unit]
Description=Hysteria2 Server
Documentation=$HYSTERIA_DOCS
After=network-online.target nss-lookup.target
Wants=network-online.target

[Service]
Type=simple
User=hysteria
Group=hysteria
WorkingDirectory=$HY_DIR
ExecStart=/usr/local/bin/hysteria server --config $HY_DIR/config.yaml
Restart=on-failure
RestartSec=5
LimitNOFILE=1048576
NoNewPrivileges=true
AmbientCapabilities=CAP_NET_BIND_SERVICE
CapabilityBoundingSet=CAP_NET_BIND_SERVICE
ProtectSystem=strict
ProtectHome=true
PrivateTmp=true

[Install]
WantedBy=multi-user.target
EOF
run_stage units

# --- kernel -----------------------------------------------------------------------
say "Applying kernel tuning"
cat > /etc/sysctl.d/99-proxy-tuning.conf <<'EOF'
net.core.default_qdisc=fq
net.ipv4.tcp_congestion_control=bbr
net.core.rmem_max=16777216
net.core.wmem_max=16777216
net.ipv4.ip_forward=1
EOF
sysctl --system >/dev/null 2>&1 || true
info "congestion control: $(sysctl -n net.ipv4.tcp_congestion_control 2>/dev/null || true)"
info "default qdisc:      $(sysctl -n net.core.default_qdisc 2>/dev/null || true)"

# --- nginx ------------------------------------------------------------------------
say "Configuring nginx (80 -> 301 https)"
cat > "$NGINX_SITE" <<'EOF'
server {
    listen 80 default_server;
    listen [::]:80 default_server;
    server_name _;

    # Permanent redirect of all plaintext traffic to HTTPS.
    location / {
        return 301 https://$host$request_uri;
    }
}
EOF
rm -f /etc/nginx/sites-enabled/default
ln -sfn "$NGINX_SITE" /etc/nginx/sites-enabled/redirect.conf
nginx -t >/dev/null 2>&1 || die "nginx config test failed; run 'nginx -t' to see why"
info "nginx config OK"

# --- ssh fallback -----------------------------------------------------------------
SSH_SOCKET=0
if [[ $ADD_SSH_ALT -eq 1 ]]; then
    say "Adding the SSH fallback listener on port ${SSH_ALT_PORT}"
    if systemctl is-enabled --quiet ssh.socket 2>/dev/null; then
        SSH_SOCKET=1
        install -d -m 755 /etc/systemd/system/ssh.socket.d
        cat > /etc/systemd/system/ssh.socket.d/10-extra-port.conf <<EOF
[Socket]
# Adds a second SSH listener alongside the default port 22.
# Fallback for networks that block or throttle 22.
# A bare port is one dual-stack socket; separate 0.0.0.0 and [::] entries
# would collide and take the whole socket, port 22 included, down.
ListenStream=${SSH_ALT_PORT}
EOF
        info "ssh.socket drop-in written (socket-activated sshd)"
    else
        install -d -m 755 /etc/ssh/sshd_config.d
        printf 'Port 22\nPort %s\n' "$SSH_ALT_PORT" > /etc/ssh/sshd_config.d/10-extra-port.conf
        info "sshd_config.d drop-in written (classic sshd)"
    fi
else
    info "Skipping the SSH fallback listener (--no-ssh-alt)"
fi

# --- services ---------------------------------------------------------------------
step "starting services"
say "Enabling and starting services"
systemctl daemon-reload
systemctl enable --now nginx >/dev/null 2>&1 || true
systemctl restart nginx || warn "nginx failed to restart"
run_stage services
systemctl enable --now xray hysteria-server >/dev/null 2>&1 || true
systemctl restart xray hysteria-server ||
    warn "a proxy service failed to restart (health checks below will say which)"
# The fallback listener and the pinned host key both take a restart.
if [[ $ADD_SSH_ALT -eq 1 || -n ${SSH_HOST_KEY:-} ]]; then
    if [[ $SSH_SOCKET -eq 1 ]]; then
        systemctl restart ssh.socket >/dev/null 2>&1 || true
        systemctl restart ssh >/dev/null 2>&1 || true
    else
        systemctl restart ssh >/dev/null 2>&1 || systemctl restart sshd >/dev/null 2>&1 || true
    fi
fi

if [[ $CONFIGURE_UFW -eq 1 ]]; then
    configure_ufw
fi

# --- health -----------------------------------------------------------------------
step "checking health"
HEALTH_AT=$STEP_AT
say "Health checks"
sleep 2
HEALTH_FAILED=0
for svc in "${HEALTH_SERVICES[@]}"; do
    if systemctl is-active --quiet "$svc"; then
        info "service $svc: active"
    else
        warn "service $svc: NOT active"
        journalctl -u "$svc" -n 15 --no-pager 2>&1 || true
        HEALTH_FAILED=1
    fi
done
LISTENERS="$(ss -tuln 2>/dev/null || true)"
check_port() {
    if grep -qE "$1" <<<"$LISTENERS"; then
        info "listening: $2"
    else
        warn "NOT listening: $2"
        HEALTH_FAILED=1
    fi
}
check_port 'tcp.*:443 ' "TCP 443 (VLESS/REALITY)"
check_port 'udp.*:443 ' "UDP 443 (Hysteria2)"
check_port 'tcp.*:80 ' "TCP 80  (nginx redirect)"
if [[ $ADD_SSH_ALT -eq 1 ]]; then
    check_port "tcp.*:${SSH_ALT_PORT} " "TCP ${SSH_ALT_PORT} (SSH fallback)"
fi
run_stage health
# The marker tells status and logs, from the console, whether the box reached it.
if curl -sS -m 8 -I -o /dev/null "https://${SNI_DOMAIN}/" 2>/dev/null; then
    info "cover site ${SNI_DOMAIN} reachable from this box"
    echo "vorn-cover: reached ${SNI_DOMAIN}"
else
    warn "cover site ${SNI_DOMAIN} is NOT reachable — REALITY will fail. Pick another --sni."
    echo "vorn-cover: unreachable ${SNI_DOMAIN}"
fi

# --- client files -----------------------------------------------------------------
step "writing client files"
say "Writing client configs"
VLESS_COMMON="encryption=none&flow=xtls-rprx-vision&security=reality&sni=${SNI_DOMAIN}&fp=${FINGERPRINT}&pbk=${REALITY_PUBLIC_KEY}"
LINK_PHONE="vless://${UUID_PHONE}@${PUBLIC_IP}:443?${VLESS_COMMON}&sid=${SHORTID_PHONE}&type=tcp&headerType=none#Proxy-Phone-REALITY"
LINK_LAPTOP="vless://${UUID_LAPTOP}@${PUBLIC_IP}:443?${VLESS_COMMON}&sid=${SHORTID_LAPTOP}&type=tcp&headerType=none#Proxy-Laptop-REALITY"
# With a hopping range, Hysteria's multi-port address: 443 and the range.
HY2_PORTS="443${HOP_PORTS:+,$HOP_PORTS}"
LINK_HY2="hysteria2://${HY2_PASSWORD}@${PUBLIC_IP}:${HY2_PORTS}?insecure=1&sni=${SNI_DOMAIN}&obfs=salamander&obfs-password=${HY2_OBFS_PASSWORD}&pinSHA256=${CERT_PIN}#Proxy-HY2"
HOP_SHEET_LINE=""
HOP_CLIENT_LINES=""
if [[ -n $HOP_PORTS ]]; then
    HOP_SHEET_LINE="
  Port hopping ....... ${HOP_PORTS} (UDP, to 443; hop every 30s)"
    HOP_CLIENT_LINES="
      \"server_ports\": [
        \"443:443\",
        \"${HOP_PORTS/-/:}\"
      ],
      \"hop_interval\": \"30s\","
fi
RULE_EQ="$(printf '=%.0s' {1..69})"
RULE="$(printf -- '-%.0s' {1..50})"
CRED_FILE="$OUT_DIR/proxy-credentials.txt"
CLIENT_FILE="$OUT_DIR/sing-box-client.json"
if [[ $ADD_SSH_ALT -eq 1 ]]; then
    SSH_LINES="  sshd listens on BOTH 22 and ${SSH_ALT_PORT}.
  Requires TCP ${SSH_ALT_PORT} open in the provider firewall / security group.

  ssh -D 1080 -N -C -p ${SSH_ALT_PORT} -i ~/.ssh/<your-key> ubuntu@${PUBLIC_IP}"
else
    SSH_LINES="  No fallback listener was added (--no-ssh-alt); sshd listens on 22 only.

  ssh -D 1080 -N -C -i ~/.ssh/<your-key> ubuntu@${PUBLIC_IP}"
fi

write_private "$CRED_FILE" <<EOF
$RULE_EQ
 PROXY ACCESS - server ${PUBLIC_IP}
 Xray-core ${XRAY_VERSION}  |  Hysteria ${HYSTERIA_VERSION}  |  built $(date +%Y-%m-%d)
$RULE_EQ

$RULE
1) VLESS + REALITY  (TCP 443)  - primary, looks like HTTPS to ${SNI_DOMAIN}
$RULE

PHONE:
$LINK_PHONE

LAPTOP:
$LINK_LAPTOP

$RULE
2) HYSTERIA2  (UDP 443${HOP_PORTS:+ + $HOP_PORTS})  - fallback, much faster on lossy links
$RULE

$LINK_HY2

$RULE
RAW PARAMETERS (if you must enter them by hand)
$RULE
Server / IP .......... ${PUBLIC_IP}
Port ................. 443 (TCP for VLESS, UDP for Hysteria2)

VLESS:
  Protocol ........... VLESS
  UUID (phone) ....... ${UUID_PHONE}
  UUID (laptop) ...... ${UUID_LAPTOP}
  Encryption ......... none
  Flow ............... xtls-rprx-vision
  Transport .......... tcp
  Security ........... reality
  SNI / ServerName ... ${SNI_DOMAIN}
  Fingerprint ........ ${FINGERPRINT}
  PublicKey (pbk) .... ${REALITY_PUBLIC_KEY}
  ShortId (phone) .... ${SHORTID_PHONE}
  ShortId (laptop) ... ${SHORTID_LAPTOP}

Hysteria2:
  Password ........... ${HY2_PASSWORD}
  Obfs type .......... salamander
  Obfs password ...... ${HY2_OBFS_PASSWORD}
  SNI ................ ${SNI_DOMAIN}
  Insecure ........... true  (REQUIRED - cert is self-signed)
  pinSHA256 .......... ${CERT_PIN}${HOP_SHEET_LINE}

SERVER-SIDE SECRETS (never put these in a client):
  REALITY private key  ${REALITY_PRIVATE_KEY}

$RULE
FILES / SERVICES
$RULE
  $XRAY_CONFIG      xray.service
  $HY_DIR/config.yaml            hysteria-server.service
  $NGINX_SITE   nginx (80 -> 301 https)
  sudo systemctl status xray hysteria-server nginx
  sudo journalctl -u xray -u hysteria-server -f

$RULE
3) SSH FALLBACK
$RULE
$SSH_LINES

  sing-box client config: ${CLIENT_FILE}
EOF

CERT_LINES="$(tr -d '\r' < "$HY_DIR/cert.pem" | awk 'NF { printf "%s          \"%s\"", sep, $0; sep = ",\n" }')"
write_private "$CLIENT_FILE" <<EOF
{
  "log": {
    "level": "warn",
    "timestamp": true
  },
  "dns": {
    "servers": [
      {
        "type": "https",
        "tag": "dns-proxy",
        "server": "${DOH_SERVER}",
        "detour": "proxy"
      }
    ],
    "strategy": "prefer_ipv4"
  },
  "inbounds": [
    {
      "type": "mixed",
      "tag": "in",
      "listen": "127.0.0.1",
      "listen_port": 1080
    }
  ],
  "outbounds": [
    {
      "type": "selector",
      "tag": "proxy",
      "outbounds": [
        "vless-reality",
        "hysteria2"
      ],
      "default": "vless-reality"
    },
    {
      "type": "vless",
      "tag": "vless-reality",
      "server": "${PUBLIC_IP}",
      "server_port": 443,
      "uuid": "${UUID_LAPTOP}",
      "flow": "xtls-rprx-vision",
      "tls": {
        "enabled": true,
        "server_name": "${SNI_DOMAIN}",
        "utls": {
          "enabled": true,
          "fingerprint": "${FINGERPRINT}"
        },
        "reality": {
          "enabled": true,
          "public_key": "${REALITY_PUBLIC_KEY}",
          "short_id": "${SHORTID_LAPTOP}"
        }
      }
    },
    {
      "type": "hysteria2",
      "tag": "hysteria2",
      "server": "${PUBLIC_IP}",
      "server_port": 443,${HOP_CLIENT_LINES}
      "password": "${HY2_PASSWORD}",
      "obfs": {
        "type": "salamander",
        "password": "${HY2_OBFS_PASSWORD}"
      },
      "tls": {
        "enabled": true,
        "server_name": "${SNI_DOMAIN}",
        "certificate": [
${CERT_LINES}
        ]
      }
    }
  ],
  "route": {
    "rules": [
      {
        "action": "sniff"
      },
      {
        "protocol": "dns",
        "action": "hijack-dns"
      }
    ],
    "final": "proxy"
  }
}
EOF
chown "$TARGET_USER:" "$CRED_FILE" "$CLIENT_FILE" 2>/dev/null || true
info "wrote $CRED_FILE"
info "wrote $CLIENT_FILE"

# --- summary ----------------------------------------------------------------------
say "Done"
SSH_PORTS="22"
[[ $ADD_SSH_ALT -eq 0 ]] || SSH_PORTS="22 and ${SSH_ALT_PORT}"
cat <<EOF

  Server            ${PUBLIC_IP}
  VLESS + REALITY   TCP  443   (SNI ${SNI_DOMAIN})
  Hysteria 2        UDP  443   (salamander obfs)${HOP_PORTS:+
  Port hopping      UDP  $HOP_PORTS -> 443}
  nginx redirect    TCP  80
  SSH               TCP  ${SSH_PORTS}

  Client files      ${CRED_FILE}
                    ${CLIENT_FILE}
EOF
# What is left to do after a run by hand; a launch has done it.
run_stage summary

if [[ $HEALTH_FAILED -eq 1 ]]; then
    warn "One or more health checks failed — review the output above."
    FAIL_AT=$HEALTH_AT FAIL_REASON="one or more health checks failed"
    exit 1
fi
