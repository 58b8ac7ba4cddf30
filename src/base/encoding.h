// Byte-to-text encodings shared by the secrets, the payload and the links.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

std::string hexLower(std::string_view bytes);
// RFC 4648 section 4, with "=" padding.
std::string base64Std(std::string_view bytes);
// RFC 4648 section 5, without padding.
std::string base64RawURL(std::string_view bytes);
// Decodes base64Std text; nullopt when it is not valid.
std::optional<std::string> decodeBase64Std(std::string_view text);
// Decodes base64RawURL text; nullopt when it is not valid.
std::optional<std::string> decodeBase64RawURL(std::string_view text);

}  // namespace vorn
