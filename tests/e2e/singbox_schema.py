"""A strict check of the sing-box client files vorn writes: every member
must be one that sing-box's documentation lists for its place, with a value
of the documented kind, and every tag a group, a DNS server or the route
names must exist. sing-box refuses unknown members, so a misspelt or
misplaced key here would make a client refuse the whole file.

Each schema below is the documented structure of one object
(https://sing-box.sagernet.org/configuration/...), trimmed to the members
sing-box documents for it; "dial" stands for the shared Dial Fields."""
import ipaddress
import re

DURATION = re.compile(r"^(\d+(\.\d+)?(ns|us|ms|s|m|h))+$")
PORT_RANGE = re.compile(r"^(\d{1,5}):(\d{1,5})$")


def text(value):
    return isinstance(value, str)


def integer(value):
    return isinstance(value, int) and not isinstance(value, bool)


def port(value):
    return integer(value) and 0 < value < 65536


def boolean(value):
    return isinstance(value, bool)


def duration(value):
    return text(value) and DURATION.match(value) is not None


def seconds(value):
    """A Go duration such as "1m30s", in seconds."""
    units = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1, "m": 60, "h": 3600}
    return sum(float(n) * units[u] for n, u in re.findall(r"(\d+(?:\.\d+)?)(ns|us|ms|s|m|h)", value))


def texts(value):
    return isinstance(value, list) and all(text(v) for v in value)


def prefixes(value):
    """A list of addresses with their prefix length, such as "172.19.0.1/30"."""
    def valid(v):
        try:
            return text(v) and "/" in v and ipaddress.ip_interface(v) is not None
        except ValueError:
            return False
    return isinstance(value, list) and value and all(valid(v) for v in value)


def port_ranges(value):
    def valid(v):
        m = PORT_RANGE.match(v) if text(v) else None
        return m is not None and 0 < int(m.group(1)) <= int(m.group(2)) < 65536
    return isinstance(value, list) and value and all(valid(v) for v in value)


# /configuration/shared/dial/
DIAL = {"detour": text, "bind_interface": text, "inet4_bind_address": text,
        "inet6_bind_address": text, "routing_mark": integer, "reuse_addr": boolean,
        "connect_timeout": duration, "tcp_fast_open": boolean, "tcp_multi_path": boolean,
        "udp_fragment": boolean, "domain_resolver": text, "network_strategy": text,
        "fallback_delay": duration}

# /configuration/shared/tls/ (outbound), with its utls and reality objects
UTLS = {"enabled": boolean, "fingerprint": lambda v: v in (
    "chrome", "firefox", "edge", "safari", "360", "qq", "ios", "android", "random", "randomized")}
REALITY = {"enabled": boolean, "public_key": text, "short_id": text}
TLS = {"enabled": boolean, "disable_sni": boolean, "server_name": text, "insecure": boolean,
       "alpn": texts, "min_version": text, "max_version": text, "cipher_suites": texts,
       "certificate": texts, "certificate_path": text, "utls": UTLS, "reality": REALITY}


def headers(value):
    return isinstance(value, dict) and all(text(v) or texts(v) for v in value.values())


# /configuration/shared/v2ray-transport/#websocket
WEBSOCKET = {"type": lambda v: v == "ws", "path": text, "headers": headers,
             "max_early_data": integer, "early_data_header_name": text}

OUTBOUNDS = {
    # /configuration/outbound/selector/
    "selector": {"type": text, "tag": text, "outbounds": texts, "default": text,
                 "interrupt_exist_connections": boolean},
    # /configuration/outbound/urltest/
    "urltest": {"type": text, "tag": text, "outbounds": texts, "url": text, "interval": duration,
                "tolerance": integer, "idle_timeout": duration,
                "interrupt_exist_connections": boolean},
    # /configuration/outbound/vless/
    "vless": dict(DIAL, type=text, tag=text, server=text, server_port=port, uuid=text, flow=text,
                  network=text, tls=TLS, packet_encoding=text),
    # /configuration/outbound/hysteria2/
    "hysteria2": dict(DIAL, type=text, tag=text, server=text, server_port=port,
                      server_ports=port_ranges, hop_interval=duration, up_mbps=integer,
                      down_mbps=integer, obfs={"type": lambda v: v == "salamander", "password": text},
                      password=text, network=text, tls=TLS, brutal_debug=boolean),
    # /configuration/outbound/vmess/
    "vmess": dict(DIAL, type=text, tag=text, server=text, server_port=port, uuid=text,
                  security=lambda v: v in ("auto", "none", "zero", "aes-128-gcm",
                                           "chacha20-poly1305", "aes-128-ctr"),
                  alter_id=integer, global_padding=boolean, authenticated_length=boolean,
                  network=text, tls=TLS, packet_encoding=text, transport=WEBSOCKET,
                  multiplex=dict),
}

# Members the documentation marks "Required".
REQUIRED = {"selector": ["tag", "outbounds"], "urltest": ["tag", "outbounds"],
            "vless": ["tag", "server", "server_port", "uuid"],
            "hysteria2": ["tag", "server", "server_port", "tls"],
            "vmess": ["tag", "server", "server_port", "uuid"]}

DNS_SERVERS = {
    # /configuration/dns/server/https/ (sing-box 1.12 and later)
    "https": dict(DIAL, type=text, tag=text, server=text, server_port=port, path=text,
                  headers=dict, tls=TLS),
    # /configuration/dns/server/local/ (sing-box 1.12 and later)
    "local": dict(DIAL, type=text, tag=text),
}

INBOUNDS = {
    # /configuration/inbound/mixed/ with the listen fields
    "mixed": {"type": text, "tag": text, "listen": text, "listen_port": port,
              "set_system_proxy": boolean},
    # /configuration/inbound/tun/ (sing-box 1.10 and later: "address" for the
    # inet4_/inet6_ forms; "stack" left to its default)
    "tun": {"type": text, "tag": text, "interface_name": text, "address": prefixes,
            "mtu": integer, "auto_route": boolean, "strict_route": boolean,
            "route_address": prefixes, "route_exclude_address": prefixes,
            "endpoint_independent_nat": boolean, "udp_timeout": duration,
            "stack": lambda v: v in ("system", "gvisor", "mixed"),
            "include_package": texts, "exclude_package": texts},
}

# /configuration/route/rule_action/: sniff and hijack-dns, matching by protocol
RULE = {"action": lambda v: v in ("sniff", "hijack-dns"), "protocol": lambda v: text(v) or texts(v),
        "sniffer": texts, "timeout": duration}
TOP = {
    # /configuration/log/
    "log": {"disabled": boolean, "level": text, "output": text, "timestamp": boolean},
    # /configuration/dns/
    "dns": {"servers": None, "final": text, "strategy": lambda v: v in (
        "prefer_ipv4", "prefer_ipv6", "ipv4_only", "ipv6_only"), "disable_cache": boolean,
        "independent_cache": boolean},
    "inbounds": None,  # by type, like dns.servers and outbounds
    "outbounds": None,
    # /configuration/route/
    "route": {"rules": [RULE], "final": text, "auto_detect_interface": boolean,
              "default_domain_resolver": text},
}


def _check(case, value, schema, path):
    if schema is None:  # a list of objects by type, checked by _check_typed
        return
    if isinstance(schema, dict):
        case.assertIsInstance(value, dict, path)
        for key, member in value.items():
            case.assertTrue(key in schema, f"{path}.{key} is not a documented member")
            _check(case, member, schema[key], f"{path}.{key}")
    elif isinstance(schema, list):
        case.assertIsInstance(value, list, path)
        for i, item in enumerate(value):
            _check(case, item, schema[0], f"{path}[{i}]")
    elif schema is dict:
        case.assertIsInstance(value, dict, path)
    else:
        case.assertTrue(schema(value), f"{path} = {value!r} is not of the documented kind")


def _check_typed(case, items, schemas, path):
    for i, item in enumerate(items):
        case.assertTrue(item.get("type") in schemas, f"{path}[{i}].type")
        _check(case, item, schemas[item["type"]], f"{path}[{i}]")


def check_config(case, config):
    """Fails `case` at the first member that sing-box would not take."""
    for key, value in config.items():
        case.assertTrue(key in TOP, f"{key} is not a documented top-level member")
        _check(case, value, TOP[key], key)
    _check_typed(case, config["dns"]["servers"], DNS_SERVERS, "dns.servers")
    _check_typed(case, config.get("inbounds", []), INBOUNDS, "inbounds")
    for inbound in config.get("inbounds", []):
        if inbound["type"] == "tun":
            case.assertIn("address", inbound, "a tun needs its address")
            # Without auto_route no traffic is routed into the tun.
            case.assertTrue(inbound.get("auto_route"), "a tun needs auto_route")
    tags = []
    for i, outbound in enumerate(config["outbounds"]):
        case.assertTrue(outbound.get("type") in OUTBOUNDS, f"outbounds[{i}].type")
        _check(case, outbound, OUTBOUNDS[outbound["type"]], f"outbounds[{i}]")
        for required in REQUIRED[outbound["type"]]:
            case.assertIn(required, outbound, f"outbounds[{i}] needs {required}")
        tags.append(outbound["tag"])
    case.assertEqual(len(tags), len(set(tags)), f"outbound tags repeat: {tags}")
    for outbound in config["outbounds"]:
        for name in outbound.get("outbounds", []):
            case.assertIn(name, tags, f"{outbound['tag']} names no outbound {name}")
        if "default" in outbound:
            case.assertIn(outbound["default"], outbound["outbounds"])
        if outbound["type"] == "urltest":
            # sing-box refuses a group that would test more rarely than it idles.
            interval = seconds(outbound.get("interval", "3m"))
            case.assertLessEqual(interval, seconds(outbound.get("idle_timeout", "30m")),
                                 f"{outbound['tag']}: interval must not exceed idle_timeout")
    for server in config["dns"]["servers"]:
        if "detour" in server:
            case.assertIn(server["detour"], tags)
    dns_tags = [server["tag"] for server in config["dns"]["servers"]]
    for name in (config["dns"].get("final"), config["route"].get("default_domain_resolver")):
        if name is not None:
            case.assertIn(name, dns_tags, f"no DNS server {name}")
    case.assertIn(config["route"]["final"], tags)
