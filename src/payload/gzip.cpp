#include "payload/gzip.h"

#include <zlib.h>

#include "base/error.h"

namespace vorn {

namespace {

constexpr int gzipWindow = 15 + 16;  // zlib's way of asking for a gzip wrapper

Error zlibError(const z_stream& stream, int code) {
  return Error(stream.msg != nullptr ? stream.msg : zError(code));
}

Bytef* bytes(std::string_view data) {
  return reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
}

}  // namespace

std::string gzipCompress(std::string_view data, int level) {
  z_stream stream{};
  int code = deflateInit2(&stream, level, Z_DEFLATED, gzipWindow, 9, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) throw Error("init gzip: ", zlibError(stream, code));
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = bytes(data);
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = bytes(out);
  stream.avail_out = static_cast<uInt>(out.size());
  code = deflate(&stream, Z_FINISH);
  if (code != Z_STREAM_END) {
    Error cause = zlibError(stream, code);
    deflateEnd(&stream);
    throw Error("finish gzip: ", cause);
  }
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string gzipDecompress(std::string_view data) {
  if (data.size() < 10 || static_cast<unsigned char>(data[0]) != 0x1f ||
      static_cast<unsigned char>(data[1]) != 0x8b || data[2] != 8) {
    throw Error("open gzip user data: ",
                Error(data.size() < 10 ? "unexpected EOF" : "gzip: invalid header"));
  }
  z_stream stream{};
  int code = inflateInit2(&stream, gzipWindow);
  if (code != Z_OK) throw Error("open gzip user data: ", zlibError(stream, code));
  stream.next_in = bytes(data);
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[16384];
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    code = inflate(&stream, Z_NO_FLUSH);
    if (code != Z_OK && code != Z_STREAM_END) {
      Error cause = code == Z_BUF_ERROR ? Error("unexpected EOF") : zlibError(stream, code);
      inflateEnd(&stream);
      throw Error("decompress user data: ", cause);
    }
    out.append(buffer, sizeof buffer - stream.avail_out);
  } while (code != Z_STREAM_END);
  inflateEnd(&stream);
  return out;
}

}  // namespace vorn
