# --- expiry ---------------------------------------------------------------------
EXPIRES_AT="${EXPIRES_AT:-}"

# The launcher asked EC2 to terminate the instance when it shuts itself down,
# so powering off ends the server and everything it costs. An absolute time
# with Persistent= survives reboots, and it also fires at the next boot when
# the moment passed while the machine was stopped: systemd compares it with
# the stamp written when the timer was first armed.
arm_expiry() {
    [[ $EXPIRES_AT =~ ^([0-9]{4}-[0-9]{2}-[0-9]{2})T([0-9]{2}:[0-9]{2}:[0-9]{2})Z$ ]] ||
        die "EXPIRES_AT must be a UTC time like 2006-01-02T15:04:05Z, got $(printf '%q' "$EXPIRES_AT")"
    local when="${BASH_REMATCH[1]} ${BASH_REMATCH[2]} UTC"
    cat > /etc/systemd/system/vorn-expiry.service <<'EOF'
[Unit]
Description=Power off at the end of this server's lifetime

[Service]
Type=oneshot
ExecStart=/usr/bin/systemctl --no-block poweroff
EOF
    cat > /etc/systemd/system/vorn-expiry.timer <<EOF
[Unit]
Description=End of this server's lifetime

[Timer]
OnCalendar=$when
Persistent=true
AccuracySec=1s

[Install]
WantedBy=timers.target
EOF
    systemctl daemon-reload
    systemctl enable --now vorn-expiry.timer >/dev/null || die "Could not arm vorn-expiry.timer"
    info "Powers itself off at $when"
}

# Armed first, so that an install that fails later still ends on time.
[[ -z $EXPIRES_AT ]] || on preflight arm_expiry

