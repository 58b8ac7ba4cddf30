# --- traffic cap ----------------------------------------------------------------
MAX_TRAFFIC_BYTES="${MAX_TRAFFIC_BYTES:-}"
MAX_TRAFFIC_LABEL="${MAX_TRAFFIC_LABEL:-}"

# Every minute the meter adds what the primary interface sent since its last
# reading to the UTC month's total on disk, so a reboot or a stop and start
# keeps the count: the boot ID stored beside the reading tells a counter
# that began again at 0 from one that went on. Powering off stops the instance (or ends it, with an
# expiry); started again in the same month, it powers off at the next reading.
arm_traffic_cap() {
    [[ $MAX_TRAFFIC_BYTES =~ ^[1-9][0-9]{0,17}$ ]] ||
        die "MAX_TRAFFIC_BYTES must be a whole number of bytes, got $(printf '%q' "$MAX_TRAFFIC_BYTES")"
    [[ $MAX_TRAFFIC_LABEL =~ ^[0-9][0-9.]*[A-Za-z]+$ ]] ||
        die "MAX_TRAFFIC_LABEL must be a size like 100GB, got $(printf '%q' "$MAX_TRAFFIC_LABEL")"
    cat > /usr/local/sbin/vorn-traffic <<'EOF'
#!/bin/bash
# Counts the UTC month's outbound bytes; powers off at MAX_TRAFFIC_BYTES.
set -euo pipefail
state=/var/lib/vorn-traffic
iface="$(ip -o route show default | awk '{ for (i = 1; i < NF; i++) if ($i == "dev") { print $(i + 1); exit } }')"
[[ -n $iface ]] || { echo "vorn-traffic: no default route, nothing counted" >&2; exit 1; }
counter="$(cat "/sys/class/net/$iface/statistics/tx_bytes")"
[[ $counter =~ ^[0-9]+$ ]] || { echo "vorn-traffic: unreadable counter of $iface" >&2; exit 1; }
boot="$(cat /proc/sys/kernel/random/boot_id)"
month="$(date -u +%Y-%m)"
seen=none total=0 last=0 warned=0 last_boot=""
[[ ! -s $state ]] || read -r seen total last warned last_boot < "$state"
# A new boot ID: the counter began again at 0.
sent=$counter
if [[ $last_boot == "$boot" || -z $last_boot ]] && ((counter >= last)); then
    sent=$((counter - last))
fi
[[ $seen == "$month" ]] || total=0 warned=0
total=$((total + sent))
line=""
if ((total >= MAX_TRAFFIC_BYTES)); then
    line="vorn-traffic: cap $MAX_TRAFFIC_LABEL reached, stopping"
elif ((!warned && total >= MAX_TRAFFIC_BYTES - MAX_TRAFFIC_BYTES / 10)); then
    line="vorn-traffic: 90% of $MAX_TRAFFIC_LABEL used"
    warned=1
fi
printf '%s %s %s %s %s\n' "$month" "$total" "$counter" "$warned" "$boot" > "$state.new"
mv "$state.new" "$state"
[[ -z $line ]] || echo "$line"
((total < MAX_TRAFFIC_BYTES)) || systemctl --no-block poweroff
EOF
    chmod 755 /usr/local/sbin/vorn-traffic
    cat > /etc/systemd/system/vorn-traffic.service <<EOF
[Unit]
Description=Count this server's outbound traffic and power off at its monthly cap

[Service]
Type=oneshot
Environment=MAX_TRAFFIC_BYTES=$MAX_TRAFFIC_BYTES MAX_TRAFFIC_LABEL=$MAX_TRAFFIC_LABEL
ExecStart=/usr/local/sbin/vorn-traffic
StandardOutput=journal+console
EOF
    cat > /etc/systemd/system/vorn-traffic.timer <<'EOF'
[Unit]
Description=Count this server's outbound traffic every minute

[Timer]
OnBootSec=1min
OnUnitActiveSec=1min
AccuracySec=1s

[Install]
WantedBy=timers.target
EOF
    systemctl daemon-reload
    systemctl enable --now vorn-traffic.timer >/dev/null || die "Could not arm vorn-traffic.timer"
    info "Powers itself off once it has sent $MAX_TRAFFIC_LABEL in a month"
}
# Armed first, so that an install that fails later still stops within its
# traffic.
[[ -z $MAX_TRAFFIC_BYTES ]] || on preflight arm_traffic_cap

