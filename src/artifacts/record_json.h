// The JSON form of a deployment record, as the state directory holds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "artifacts/state.h"

namespace vorn {

// Members in field order, two-space indentation, no trailing newline.
// Throws Error when the creation time cannot be written.
std::string encodeDeployment(const Deployment& d);

// Any JSON object; absent members stay empty, and unknown ones are kept in
// the record's Unknown... lists for encodeDeployment to write back.
// Throws Error on invalid JSON, a member of the wrong type, or one whose
// form vorn would never have written: "<member>: <reason>" for public_ip
// or leaving_ip (not an IPv4 address), fingerprint (checkFingerprint) and
// hop_ports (parseHopPorts).
Deployment decodeDeployment(std::string_view text);

// The file's name of the first member of `s` that is empty; nullopt when
// none is.
std::optional<std::string> missingSecret(const Secrets& s);

}  // namespace vorn
