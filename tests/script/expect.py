"""What the provisioning script must write for a given set of credentials:
the server configurations, the share links and the client configuration,
built independently of the script in the layout the files must have."""
import json
import urllib.parse

DOH_SERVER = "1.1.1.1"


SNIFFING = {"enabled": True, "destOverride": ["http", "tls", "quic"], "routeOnly": False}


def xray_config(c):
    """The Xray configuration for credentials c (the script's variable names);
    with a CDN route, its VMess inbound on loopback after the VLESS one; with
    an XHTTP inbound, it after those, with the main inbound's REALITY, and
    with both, VMess over XHTTP on loopback last."""
    config = {
        "log": {"loglevel": "warning"},
        "inbounds": [{
            "tag": "vless-reality",
            "listen": "0.0.0.0",
            "port": 443,
            "protocol": "vless",
            "settings": {
                "clients": [
                    {"id": c["UUID_PHONE"], "flow": "xtls-rprx-vision", "email": "phone"},
                    {"id": c["UUID_LAPTOP"], "flow": "xtls-rprx-vision", "email": "laptop"},
                ],
                "decryption": "none",
            },
            "streamSettings": {
                "network": "tcp",
                "security": "reality",
                "realitySettings": {
                    "show": False,
                    "dest": c["REALITY_DEST"],
                    "xver": 0,
                    "serverNames": [c["SNI_DOMAIN"]],
                    "privateKey": c["REALITY_PRIVATE_KEY"],
                    "shortIds": [c["SHORTID_PHONE"], c["SHORTID_LAPTOP"]],
                },
            },
            "sniffing": SNIFFING,
        }],
        "outbounds": [
            {"tag": "direct", "protocol": "freedom", "settings": {"domainStrategy": "UseIPv4v6"}},
            {"tag": "block", "protocol": "blackhole", "settings": {}},
        ],
        "routing": {
            "domainStrategy": "IPIfNonMatch",
            "rules": [
                {"type": "field", "ip": ["geoip:private"], "outboundTag": "block"},
                {"type": "field", "protocol": ["bittorrent"], "outboundTag": "block"},
            ],
        },
    }
    if "CDN_VMESS_UUID" in c:
        config["inbounds"].append({
            "tag": "vmess-ws",
            "listen": "127.0.0.1",
            "port": 10085,
            "protocol": "vmess",
            "settings": {"clients": [{"id": c["CDN_VMESS_UUID"], "email": "cdn"}]},
            "streamSettings": {"network": "ws", "wsSettings": {"path": c["CDN_WS_PATH"]}},
            "sniffing": SNIFFING,
        })
    if "XHTTP_PATH" in c:
        main = config["inbounds"][0]
        config["inbounds"].append({
            "tag": "vless-xhttp",
            "listen": "0.0.0.0",
            "port": int(c["XHTTP_PORT"]),
            "protocol": "vless",
            "settings": {
                "clients": [{"id": c["UUID_PHONE"], "email": "phone"}, {"id": c["UUID_LAPTOP"], "email": "laptop"}],
                "decryption": "none",
            },
            "streamSettings": {
                "network": "xhttp",
                "xhttpSettings": {"path": c["XHTTP_PATH"], "mode": "auto"},
                "security": "reality",
                "realitySettings": main["streamSettings"]["realitySettings"],
            },
            "sniffing": SNIFFING,
        })
    if "XHTTP_PATH" in c and "CDN_VMESS_UUID" in c:
        config["inbounds"].append({
            "tag": "vmess-xhttp",
            "listen": "127.0.0.1",
            "port": 10086,
            "protocol": "vmess",
            "settings": {"clients": [{"id": c["CDN_VMESS_UUID"], "email": "cdn"}]},
            "streamSettings": {"network": "xhttp", "xhttpSettings": {"path": c["XHTTP_PATH"], "mode": "packet-up"}},
            "sniffing": SNIFFING,
        })
    return config


def hysteria_config(c):
    return {
        "listen": ":443",
        "tls": {"cert": "/etc/hysteria/cert.pem", "key": "/etc/hysteria/key.pem"},
        "obfs": {"type": "salamander", "salamander": {"password": c["HY2_OBFS_PASSWORD"]}},
        "auth": {"type": "password", "password": c["HY2_PASSWORD"]},
        "masquerade": {"type": "proxy", "proxy": {"url": f"https://{c['SNI_DOMAIN']}/", "rewriteHost": True}},
        "quic": {"initStreamReceiveWindow": 8388608, "maxStreamReceiveWindow": 8388608,
                 "initConnReceiveWindow": 20971520, "maxConnReceiveWindow": 20971520},
        "acl": {"inline": [f"reject({net})" for net in (
            "127.0.0.0/8", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16",
            "::1/128", "fc00::/7", "fe80::/10")]},
    }


def _query(pairs, keep_colons=False):
    text = "&".join(f"{k}={urllib.parse.quote_plus(v, safe='')}" for k, v in pairs)
    return text.replace("%3A", ":") if keep_colons else text


def _fragment(label):
    return urllib.parse.quote(label, safe="-_.~$&+:=@")


def _hysteria_ports(c):
    """Hysteria's multi-port address form: 443, and the hopping range if any."""
    return "443," + c["HOP_PORTS"] if c.get("HOP_PORTS") else "443"


def links(c, ip):
    """The phone, laptop and Hysteria 2 share links, in that order."""
    def vless(uuid, sid, label):
        query = _query([("encryption", "none"), ("flow", "xtls-rprx-vision"), ("security", "reality"),
                        ("sni", c["SNI_DOMAIN"]), ("fp", c.get("FINGERPRINT", "chrome")), ("pbk", c["REALITY_PUBLIC_KEY"]),
                        ("sid", sid), ("type", "tcp"), ("headerType", "none")])
        return f"vless://{uuid}@{ip}:443?{query}#{_fragment(label)}"

    hy2_query = _query([("insecure", "1"), ("sni", c["SNI_DOMAIN"]), ("obfs", "salamander"),
                        ("obfs-password", c["HY2_OBFS_PASSWORD"]), ("pinSHA256", c["CERT_PIN"])],
                       keep_colons=True)
    return [
        vless(c["UUID_PHONE"], c["SHORTID_PHONE"], "Proxy-Phone-REALITY"),
        vless(c["UUID_LAPTOP"], c["SHORTID_LAPTOP"], "Proxy-Laptop-REALITY"),
        f"hysteria2://{urllib.parse.quote_plus(c['HY2_PASSWORD'])}@{ip}:{_hysteria_ports(c)}?{hy2_query}"
        "#Proxy-HY2",
    ]


def _hopping(c):
    """sing-box's hysteria2 members for a hopping range: every port, 443 too."""
    if not c.get("HOP_PORTS"):
        return {}
    return {"server_ports": ["443:443", c["HOP_PORTS"].replace("-", ":")], "hop_interval": "30s"}


def client_config(c, ip, cert_pem):
    """The laptop profile's sing-box configuration, members in the on-box
    file's order."""
    tls = {"enabled": True, "server_name": c["SNI_DOMAIN"]}
    return {
        "log": {"level": "warn", "timestamp": True},
        "dns": {"servers": [{"type": "https", "tag": "dns-proxy", "server": DOH_SERVER, "detour": "proxy"}],
                "strategy": "prefer_ipv4"},
        "inbounds": [{"type": "mixed", "tag": "in", "listen": "127.0.0.1", "listen_port": 1080}],
        "outbounds": [
            {"type": "selector", "tag": "proxy", "outbounds": ["vless-reality", "hysteria2"],
             "default": "vless-reality"},
            {"type": "vless", "tag": "vless-reality", "server": ip, "server_port": 443,
             "uuid": c["UUID_LAPTOP"], "flow": "xtls-rprx-vision",
             "tls": dict(tls, utls={"enabled": True, "fingerprint": c.get("FINGERPRINT", "chrome")},
                         reality={"enabled": True, "public_key": c["REALITY_PUBLIC_KEY"],
                                  "short_id": c["SHORTID_LAPTOP"]})},
            dict({"type": "hysteria2", "tag": "hysteria2", "server": ip, "server_port": 443},
                 **_hopping(c),
                 password=c["HY2_PASSWORD"],
                 obfs={"type": "salamander", "password": c["HY2_OBFS_PASSWORD"]},
                 tls=dict(tls, certificate=[line.rstrip("\r") for line in cert_pem.strip().split("\n")])),
        ],
        "route": {"rules": [{"action": "sniff"}, {"protocol": "dns", "action": "hijack-dns"}],
                  "final": "proxy"},
    }


def json_text(document):
    """Two-space indentation, one member per line, final newline."""
    return json.dumps(document, indent=2) + "\n"
