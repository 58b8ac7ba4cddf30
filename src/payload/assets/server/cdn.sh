# --- CDN route --------------------------------------------------------------------
# CloudFront ends the viewers' TLS and comes to this box over plain HTTP on
# port 8080, which the security group opens to CloudFront alone, with the
# origin token in a header. nginx hands the WebSocket path to Xray's VMess
# inbound on loopback, whose encryption keeps the proxied traffic from
# CloudFront, and serves the subscription's two files. A request without the
# token and any other path get nginx's 404.
# CDN_VMESS_UUID, CDN_WS_PATH, CDN_ORIGIN_TOKEN and CDN_SUB_PATH are the
# route's secrets; CDN_SUBSCRIPTION and CDN_SING_BOX_PROFILE the files vorn
# rendered, with VORN_PUBLIC_IP and VORN_CDN_DOMAIN where the box puts its
# address and its distribution's domain (the instance tag VornCdnDomain).
CDN_VMESS_UUID="${CDN_VMESS_UUID:-}"
CDN_WS_PATH="${CDN_WS_PATH:-}"
CDN_ORIGIN_TOKEN="${CDN_ORIGIN_TOKEN:-}"
CDN_SUB_PATH="${CDN_SUB_PATH:-}"
CDN_SUBSCRIPTION="${CDN_SUBSCRIPTION:-}"
CDN_SING_BOX_PROFILE="${CDN_SING_BOX_PROFILE:-}"
CDN_ORIGIN_PORT=8080
CDN_INBOUND_PORT=10085
# Locations that other parts add to the origin's site, each after a newline.
CDN_EXTRA_LOCATIONS=""
CDN_SITE=/etc/nginx/sites-available/vorn-cdn.conf
# The templates and nginx's headers, for root; the files nginx serves.
CDN_DIR=/etc/vorn/cdn
CDN_SERVED=/var/lib/vorn-cdn

# Each goes unescaped into nginx's site, Xray's configuration or a header.
check_cdn() {
    [[ $CDN_VMESS_UUID =~ ^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$ ]] ||
        die "CDN_VMESS_UUID must be a UUID"
    [[ $CDN_WS_PATH =~ ^/[A-Za-z0-9]{16,64}$ ]] ||
        die "CDN_WS_PATH must be / and 16 to 64 letters and digits"
    [[ $CDN_ORIGIN_TOKEN =~ ^[A-Za-z0-9]{32,64}$ ]] ||
        die "CDN_ORIGIN_TOKEN must be 32 to 64 letters and digits"
    [[ $CDN_SUB_PATH =~ ^[A-Za-z0-9]{16,64}$ ]] ||
        die "CDN_SUB_PATH must be 16 to 64 letters and digits"
    [[ $CDN_SUBSCRIPTION =~ ^'#profile-title: base64:'[A-Za-z0-9+/]+=*$'\n' ]] ||
        die "CDN_SUBSCRIPTION must begin with its #profile-title line"
    [[ $CDN_SING_BOX_PROFILE == '{'* ]] || die "CDN_SING_BOX_PROFILE must be a JSON object"
    # Spliced into the inbounds of Xray's configuration.
    XRAY_EXTRA_INBOUNDS="$(cat <<EOF
,
    {
      "tag": "vmess-ws",
      "listen": "127.0.0.1",
      "port": ${CDN_INBOUND_PORT},
      "protocol": "vmess",
      "settings": {
        "clients": [
          {
            "id": "${CDN_VMESS_UUID}",
            "email": "cdn"
          }
        ]
      },
      "streamSettings": {
        "network": "ws",
        "wsSettings": {
          "path": "${CDN_WS_PATH}"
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
    }
EOF
)"
}

write_cdn_origin() {
    say "Installing the CDN route's origin"
    install -d -m 700 "$CDN_DIR"
    printf '%s' "$CDN_SUBSCRIPTION" | write_private "$CDN_DIR/sub.tmpl"
    printf '%s\n' "$CDN_SING_BOX_PROFILE" | write_private "$CDN_DIR/sing-box.tmpl"
    # Empty until the first rendering: nginx must find the file.
    write_private "$CDN_DIR/headers.conf" </dev/null
    install -d -m 750 -o root -g www-data "$CDN_SERVED"
    write_private "$CDN_SITE" <<EOF
server {
    listen ${CDN_ORIGIN_PORT};
    listen [::]:${CDN_ORIGIN_PORT};
    server_name _;
    # The paths are secrets.
    access_log off;

    if (\$http_x_origin_token != "${CDN_ORIGIN_TOKEN}") {
        return 404;
    }

    location = ${CDN_WS_PATH} {
        proxy_pass http://127.0.0.1:${CDN_INBOUND_PORT};
        proxy_http_version 1.1;
        proxy_set_header Upgrade \$http_upgrade;
        proxy_set_header Connection "upgrade";
        proxy_read_timeout 1h;
        proxy_send_timeout 1h;
    }${CDN_EXTRA_LOCATIONS}

    location = /${CDN_SUB_PATH}/sub {
        include ${CDN_DIR}/headers.conf;
        default_type text/plain;
        alias ${CDN_SERVED}/sub;
    }

    location = /${CDN_SUB_PATH}/sing-box.json {
        include ${CDN_DIR}/headers.conf;
        default_type application/json;
        alias ${CDN_SERVED}/sing-box.json;
    }

    location / {
        return 404;
    }
}
EOF
    ln -sfn "$CDN_SITE" /etc/nginx/sites-enabled/vorn-cdn.conf
    write_cdn_render
}

# The renderer runs at every boot and every 5 minutes: the address may be
# new after a stop and start, and the domain comes once vorn made the
# distribution and tagged the instance with it.
write_cdn_render() {
    local expire=""
    [[ -z ${EXPIRES_AT:-} ]] || expire="$(date -u -d "$EXPIRES_AT" +%s)"
    cat > /usr/local/sbin/vorn-cdn-render <<'EOF'
#!/bin/bash
# Fills the subscription's files in with this server's public address and
# its distribution's domain, both from the instance metadata, and keeps the
# headers nginx sends with them current.
set -euo pipefail
IMDS_URL="${IMDS_URL:-http://169.254.169.254}"
MAX_TRAFFIC_BYTES="${MAX_TRAFFIC_BYTES:-}"
EXPIRE="${EXPIRE:-}"
dir=/etc/vorn/cdn
served=/var/lib/vorn-cdn
token="$(curl -fsS -m 3 -X PUT -H 'X-aws-ec2-metadata-token-ttl-seconds: 60' \
    "$IMDS_URL/latest/api/token" 2>/dev/null || true)"
metadata() {
    [[ -z $token ]] ||
        curl -fsS -m 3 -H "X-aws-ec2-metadata-token: $token" "$IMDS_URL/latest/meta-data/$1" 2>/dev/null ||
        true
}
ip="$(metadata public-ipv4)"
domain="$(metadata tags/instance/VornCdnDomain)"
# Both go unescaped into links: only the forms EC2 and CloudFront give.
[[ $ip =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]] || ip=""
[[ $domain =~ ^d[a-z0-9]+\.cloudfront\.net$ ]] || domain=""

# What is known of the month's traffic (the meter counts what the server
# sends), its cap and the server's end.
userinfo=""
if [[ -n $MAX_TRAFFIC_BYTES ]]; then
    month="" total=0
    [[ ! -s /var/lib/vorn-traffic ]] || read -r month total _ < /var/lib/vorn-traffic || true
    [[ $month == "$(date -u +%Y-%m)" && $total =~ ^[0-9]+$ ]] || total=0
    userinfo="upload=0; download=$total; total=$MAX_TRAFFIC_BYTES"
fi
[[ -z $EXPIRE ]] || userinfo="${userinfo:+$userinfo; }expire=$EXPIRE"

title="$(head -n 1 "$dir/sub.tmpl")"
headers="add_header profile-update-interval 1;
add_header profile-title \"${title#\#profile-title: }\";"
[[ -z $userinfo ]] || headers+="
add_header subscription-userinfo \"$userinfo\";"
if [[ "$(cat "$dir/headers.conf")" != "$headers" ]]; then
    printf '%s\n' "$headers" > "$dir/headers.conf.new"
    mv "$dir/headers.conf.new" "$dir/headers.conf"
    ! systemctl is-active --quiet nginx || systemctl reload nginx
fi

missing=""
[[ -n $domain ]] || missing="CDN domain"
[[ -n $ip ]] || missing="public address"
if [[ -n $missing ]]; then
    echo "vorn-cdn-render: no $missing yet, nothing served"
    exit 0
fi
fill() {
    sed -e "s/VORN_PUBLIC_IP/$ip/g" -e "s/VORN_CDN_DOMAIN/$domain/g" "$dir/$1"
}
# A VMess link is its JSON in base64, encoded once the domain is in.
encode_links() {
    local line
    while IFS= read -r line; do
        case $line in
            'vmess://{'*) line="vmess://$(printf '%s' "${line#vmess://}" | base64 -w 0)" ;;
            '#profile-update-interval: '*) [[ -z $userinfo ]] || line+=$'\n'"#subscription-userinfo: $userinfo" ;;
        esac
        printf '%s\n' "$line"
    done
}
# Readable by nginx's workers alone, replaced in one step.
publish() {
    rm -f "$served/.$1.new"
    (umask 077 && set -C && cat > "$served/.$1.new")
    chgrp www-data "$served/.$1.new"
    chmod 640 "$served/.$1.new"
    mv -f "$served/.$1.new" "$served/$1"
}
fill sub.tmpl | encode_links | base64 -w 0 | publish sub
fill sing-box.tmpl | publish sing-box.json
echo "vorn-cdn-render: subscription for $ip through $domain"
EOF
    chmod 755 /usr/local/sbin/vorn-cdn-render
    cat > /etc/systemd/system/vorn-cdn-render.service <<EOF
[Unit]
Description=Fill the subscription in with this server's address and CDN domain
Wants=network-online.target
After=network-online.target nginx.service

[Service]
Type=oneshot
Environment=IMDS_URL=$IMDS_URL MAX_TRAFFIC_BYTES=${MAX_TRAFFIC_BYTES:-} EXPIRE=$expire
ExecStart=/usr/local/sbin/vorn-cdn-render

[Install]
WantedBy=multi-user.target
EOF
    cat > /etc/systemd/system/vorn-cdn-render.timer <<'EOF'
[Unit]
Description=Fill the subscription in again every 5 minutes

[Timer]
OnBootSec=5min
OnUnitActiveSec=5min

[Install]
WantedBy=timers.target
EOF
    info "CDN origin on TCP $CDN_ORIGIN_PORT, subscription rendered at boot and every 5 minutes"
}

start_cdn_render() {
    systemctl enable vorn-cdn-render.service >/dev/null 2>&1 || true
    systemctl enable --now vorn-cdn-render.timer >/dev/null 2>&1 || true
    systemctl start vorn-cdn-render.service || warn "vorn-cdn-render failed; see journalctl -u vorn-cdn-render"
}

check_cdn_listeners() {
    check_port "tcp.*:${CDN_ORIGIN_PORT} " "TCP ${CDN_ORIGIN_PORT} (CDN origin)"
    check_port "tcp.*127.0.0.1:${CDN_INBOUND_PORT} " "TCP ${CDN_INBOUND_PORT} (VMess, loopback)"
}

if [[ -n $CDN_WS_PATH ]]; then
    on check check_cdn
    on units write_cdn_origin
    on services start_cdn_render
    on health check_cdn_listeners
fi
