# --- by hand --------------------------------------------------------------------
# What only a run by hand asks for, so the copy a server carries has none of
# it: its user data supplies every credential and the certificate, and passes
# neither option. These replace core.sh's refusals and its usage line.

# The header comments above, which only this whole script has.
usage() {
    awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"
}

by_hand_option() {
    case "$1" in
        --rotate) ROTATE=1 ;;
        --ufw) CONFIGURE_UFW=1 ;;
    esac
}

# 18 random bytes in base64 with "/", "+" and "=" dropped: up to 24 characters.
random_password() {
    openssl rand -base64 18 | tr -d '/+=\n' | cut -c 1-24
}

mint_credentials() {
    info "--rotate given: minting fresh secrets (existing clients WILL need new configs)"
    UUID_PHONE="$("$XRAY" uuid)"
    UUID_LAPTOP="$("$XRAY" uuid)"
    SHORTID_PHONE="$(openssl rand -hex 8)"
    SHORTID_LAPTOP="$(openssl rand -hex 8)"
    REALITY_PRIVATE_KEY="$("$XRAY" x25519 | value_after_colon 'PrivateKey|Private key')"
    HY2_PASSWORD="$(random_password)"
    HY2_OBFS_PASSWORD="$(random_password)"
    run_stage minted
}

generate_certificate() {
    rm -f "$HY_DIR/key.pem"
    (umask 077 && openssl ecparam -name prime256v1 -genkey -noout -out "$HY_DIR/key.pem")
    openssl req -new -x509 -key "$HY_DIR/key.pem" -out "$HY_DIR/cert.pem" -days 3650 \
        -subj "/CN=${SNI_DOMAIN}" \
        -addext "subjectAltName=DNS:${SNI_DOMAIN},DNS:${SNI_DOMAIN#www.}"
    info "generated a self-signed certificate for ${SNI_DOMAIN}"
}

configure_ufw() {
    say "Configuring ufw"
    apt-get install -y -qq ufw >/dev/null
    for rule in 22/tcp 80/tcp 443/tcp 443/udp "${SSH_ALT_PORT}/tcp" ${HOP_PORTS:+"${HOP_PORTS/-/:}/udp"} \
        ${XHTTP_PATH:+"$XHTTP_PORT/tcp"}; do
        ufw allow "$rule" >/dev/null
    done
    ufw --force enable >/dev/null
    info "ufw enabled; 22, 80, 443/tcp, 443/udp, ${SSH_ALT_PORT}/tcp open"
}

print_steps_by_hand() {
    local open_ports="TCP 22, TCP 80, TCP 443, UDP 443"
    [[ $ADD_SSH_ALT -eq 0 ]] || open_ports+=", TCP ${SSH_ALT_PORT}"
    open_ports+="${HOP_PORTS:+, UDP $HOP_PORTS}"
    local item3="  3. UUIDs and keys were reused, so on each device you can simply edit the
     server address to ${PUBLIC_IP} and leave everything else alone."
    if [[ $ROTATE -eq 1 ]]; then
        item3="  3. --rotate was used: every credential is new. Re-import the configs
     above on all your devices; the old profiles will not work."
    fi
    cat <<EOF

  STILL TO DO BY HAND
  -------------------
  1. Open these ports in your provider's firewall / security group:
       ${open_ports}
     UDP 443 is the one people forget, and Hysteria2 is dead without it.

  2. The Hysteria2 certificate is new, so its pinSHA256 changed:
       ${CERT_PIN}
     Update that value in any client that pins it. The regenerated
     sing-box-client.json already has the new certificate inlined.

${item3}
EOF
}
on summary print_steps_by_hand
