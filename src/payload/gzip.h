// gzip (RFC 1952) over libdeflate: one member, no file name, zero modification
// time.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// `level` is libdeflate's, 0 to 12. Throws Error "init gzip: ..." or
// "finish gzip: ...".
std::string gzipCompress(std::string_view data, int level);

// Throws Error "open gzip user data: ..." when the header is not gzip and
// "decompress user data: ..." when the stream is damaged or its trailer gives
// more than 1 MiB.
std::string gzipDecompress(std::string_view data);

}  // namespace vorn
