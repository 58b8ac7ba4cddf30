# --- port hopping ------------------------------------------------------------------
# Hysteria listens on 443 alone; nftables sends the hopping range there. The
# rules are loaded at every boot, before Hysteria starts, on the interface
# that holds the default route at that moment: its name depends on the
# instance type (ens5, eth0, ...).

# The range goes unquoted into nftables rules, links and the client file.
hop_ports_valid() {
    [[ $HOP_PORTS =~ ^([1-9][0-9]{3,4})-([1-9][0-9]{3,4})$ ]] &&
        ((BASH_REMATCH[1] >= 1024 && BASH_REMATCH[2] <= 65535)) &&
        ((BASH_REMATCH[2] - BASH_REMATCH[1] >= 99))
}

check_hop_ports() {
    hop_ports_valid ||
        die "HOP_PORTS must be LOW-HIGH within 1024-65535 holding at least 100 ports, got $(printf '%q' "$HOP_PORTS")"
}

install_nftables() {
    apt-get install -y -qq nftables iproute2 >/dev/null
    info "nftables installed"
}

write_port_hopping() {
    say "Installing port hopping"
    install -d -m 755 /etc/vorn
    printf '%s\n' "$HOP_PORTS" > /etc/vorn/hop-ports
    cat > /usr/local/sbin/vorn-hop-ports <<'EOF'
#!/bin/sh
# Redirects the UDP ports of /etc/vorn/hop-ports that arrive on the primary
# interface to Hysteria's port 443.
set -eu
range="$(cat /etc/vorn/hop-ports)"
iface="$(ip -o route show default | awk '{ for (i = 1; i < NF; i++) if ($i == "dev") { print $(i + 1); exit } }')"
if [ -z "$iface" ]; then
    echo "vorn-hop-ports: no default route, so no primary interface" >&2
    exit 1
fi
# Declared, deleted and declared again: a second run replaces the rules.
nft -f - <<RULES
table inet vorn_hop
delete table inet vorn_hop
table inet vorn_hop {
    chain prerouting {
        type nat hook prerouting priority dstnat; policy accept;
        iifname "$iface" udp dport $range redirect to :443
    }
}
RULES
echo "vorn-hop-ports: UDP $range on $iface -> 443"
EOF
    chmod 755 /usr/local/sbin/vorn-hop-ports
    cat > /etc/systemd/system/vorn-hop-ports.service <<'EOF'
[Unit]
Description=Forward Hysteria's port-hopping range to UDP 443
Wants=network-online.target
After=network-online.target
Before=hysteria-server.service

[Service]
Type=oneshot
RemainAfterExit=yes
ExecStart=/usr/local/sbin/vorn-hop-ports
Restart=on-failure
RestartSec=5

[Install]
WantedBy=multi-user.target
EOF
    info "UDP $HOP_PORTS -> 443 at every boot (vorn-hop-ports.service)"
}

# Before Hysteria, as at every boot; the health checks report a failure.
start_port_hopping() {
    systemctl enable --now vorn-hop-ports >/dev/null 2>&1 || true
}

if [[ -n $HOP_PORTS ]]; then
    on check check_hop_ports
    on packages install_nftables
    on units write_port_hopping
    on services start_port_hopping
    HEALTH_SERVICES+=(vorn-hop-ports)
fi

