// gzip (RFC 1952) over zlib: one member, no file name, zero modification time.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Throws Error "init gzip: ...", "gzip user-data: ..." or "finish gzip: ...".
std::string gzipCompress(std::string_view data, int level);

// Throws Error "open gzip user data: ..." when the header is not gzip and
// "decompress user data: ..." when the stream is damaged.
std::string gzipDecompress(std::string_view data);

}  // namespace vorn
