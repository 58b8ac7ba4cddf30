# --- ssh host key -----------------------------------------------------------------
# The launcher minted this key and pinned its public half: from the restart
# of the services on, sshd offers it alone, and the launcher's ssh trusts
# nothing else. ssh-keygen checks the key as it derives the public half.
SSH_HOST_KEY="${SSH_HOST_KEY:-}"

install_ssh_host_key() {
    local key=/etc/ssh/ssh_host_ed25519_key
    { echo "$SSH_HOST_KEY" | write_private $key && ssh-keygen -y -f $key > $key.pub; } ||
        die "SSH_HOST_KEY is not an OpenSSH private key"
    chmod 644 $key.pub
    mkdir -p /etc/ssh/sshd_config.d
    echo "HostKey $key" > /etc/ssh/sshd_config.d/05-host-key.conf
}

[[ -z $SSH_HOST_KEY ]] || on units install_ssh_host_key
