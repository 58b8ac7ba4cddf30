# --- XHTTP -----------------------------------------------------------------------
# A second VLESS + REALITY inbound on a TCP port of its own, with Xray's XHTTP
# transport: the proxied stream goes as ordinary HTTP requests and responses,
# which gets through where a long TCP stream with Vision is cut. It has the
# main inbound's REALITY key, target and short IDs, and no flow (Vision runs
# over raw TCP only).
# With the CDN route too, the origin's nginx hands the same path to an XHTTP
# inbound on loopback. CloudFront ends the viewers' TLS and holds each request
# until it is whole, so its clients upload in packet-up mode, and the inbound
# speaks VMess with the route's ID: CloudFront sees ciphertext only, as on
# the WebSocket road.
XHTTP_PORT="${XHTTP_PORT:-}"
XHTTP_PATH="${XHTTP_PATH:-}"
XHTTP_CDN_PORT=10086

# Both go unescaped into Xray's configuration and nginx's site.
check_xhttp() {
    if ! [[ $XHTTP_PORT =~ ^[1-9][0-9]{3,4}$ ]] || ((XHTTP_PORT < 1024 || XHTTP_PORT > 65535)); then
        die "XHTTP_PORT must be a TCP port within 1024-65535, got $(printf '%q' "$XHTTP_PORT")"
    fi
    local taken=" $SSH_ALT_PORT 8080 "
    # The CDN route's inbounds listen on loopback.
    [[ -z ${CDN_WS_PATH:-} ]] || taken+="10085 $XHTTP_CDN_PORT "
    [[ $taken != *" $XHTTP_PORT "* ]] ||
        die "XHTTP_PORT $XHTTP_PORT is taken by another of the server's listeners"
    [[ $XHTTP_PATH =~ ^/[A-Za-z0-9]{16,64}$ ]] ||
        die "XHTTP_PATH must be / and 16 to 64 letters and digits"
    # --rotate mints the client IDs after this stage; the inbound waits for them.
    if [[ $ROTATE -eq 1 ]]; then
        on minted add_xhttp_inbounds
    else
        add_xhttp_inbounds
    fi
}

add_xhttp_inbounds() {
    XRAY_EXTRA_INBOUNDS+="$(cat <<EOF
,
    {
      "tag": "vless-xhttp",
      "listen": "0.0.0.0",
      "port": ${XHTTP_PORT},
      "protocol": "vless",
      "settings": {
        "clients": [
          {
            "id": "${UUID_PHONE}",
            "email": "phone"
          },
          {
            "id": "${UUID_LAPTOP}",
            "email": "laptop"
          }
        ],
        "decryption": "none"
      },
      "streamSettings": {
        "network": "xhttp",
        "xhttpSettings": {
          "path": "${XHTTP_PATH}",
          "mode": "auto"
        },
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
    }
EOF
)"
    [[ -n ${CDN_WS_PATH:-} ]] || return 0
    # The server takes packet-up alone: a client in another mode fails at
    # once instead of hanging on a request CloudFront holds.
    XRAY_EXTRA_INBOUNDS+="$(cat <<EOF
,
    {
      "tag": "vmess-xhttp",
      "listen": "127.0.0.1",
      "port": ${XHTTP_CDN_PORT},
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
        "network": "xhttp",
        "xhttpSettings": {
          "path": "${XHTTP_PATH}",
          "mode": "packet-up"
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
    # Xray takes what lies under the path: "<path>/<session>" for the
    # download, "<path>/<session>/<seq>" for each upload. A regular
    # expression, since a prefix would answer the bare path with a redirect
    # instead of the site's 404. The download is one long response that must
    # reach the client as it comes, and CloudFront should be told so too;
    # each upload is at most Xray's 1 MB a request.
    CDN_EXTRA_LOCATIONS+="

    location ~ ^${XHTTP_PATH}/ {
        proxy_pass http://127.0.0.1:${XHTTP_CDN_PORT};
        proxy_http_version 1.1;
        proxy_buffering off;
        proxy_request_buffering off;
        proxy_pass_header X-Accel-Buffering;
        client_max_body_size 2m;
        proxy_read_timeout 1h;
        proxy_send_timeout 1h;
    }"
}

check_xhttp_listeners() {
    check_port "tcp.*:${XHTTP_PORT} " "TCP ${XHTTP_PORT} (VLESS/XHTTP/REALITY)"
    [[ -z ${CDN_WS_PATH:-} ]] ||
        check_port "tcp.*127.0.0.1:${XHTTP_CDN_PORT} " "TCP ${XHTTP_CDN_PORT} (VMess/XHTTP, loopback)"
}

if [[ -n $XHTTP_PATH ]]; then
    on check check_xhttp
    on health check_xhttp_listeners
fi
