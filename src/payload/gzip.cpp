#include "payload/gzip.h"

#include <libdeflate.h>

#include <memory>

#include "base/error.h"

namespace vorn {

namespace {

// User data is at most 16 KiB gzipped; a member that claims more than this
// once decompressed is damaged or hostile, and is not allocated for.
constexpr std::size_t maxDecompressedBytes = 1 << 20;
constexpr std::size_t gzipHeaderBytes = 10;
constexpr std::size_t gzipTrailerBytes = 8;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The trailer's ISIZE: the decompressed size modulo 2^32, little-endian.
std::size_t statedSize(std::string_view data) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    size |= std::size_t{static_cast<unsigned char>(data[data.size() - 4 + i])} << (8 * i);
  }
  return size;
}

}  // namespace

std::string gzipCompress(std::string_view data, int level) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(level));
  if (!compressor) throw errorf("init gzip: no compressor for level {}", level);
  std::string out(libdeflate_gzip_compress_bound(compressor.get(), data.size()), '\0');
  std::size_t size =
      libdeflate_gzip_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
  if (size == 0) throw Error("finish gzip: ", Error("output over its bound"));
  out.resize(size);
  return out;
}

std::string gzipDecompress(std::string_view data) {
  if (data.size() < gzipHeaderBytes || static_cast<unsigned char>(data[0]) != 0x1f ||
      static_cast<unsigned char>(data[1]) != 0x8b || data[2] != 8) {
    throw Error("open gzip user data: ",
                Error(data.size() < gzipHeaderBytes ? "unexpected EOF" : "gzip: invalid header"));
  }
  if (data.size() < gzipHeaderBytes + gzipTrailerBytes) {
    throw Error("decompress user data: ", Error("unexpected EOF"));
  }
  std::size_t size = statedSize(data);
  if (size > maxDecompressedBytes) {
    throw Error("decompress user data: ",
                errorf("gzip: the trailer gives {} bytes, over the limit of {}", size,
                       maxDecompressedBytes));
  }
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) throw Error("open gzip user data: ", Error("out of memory"));
  std::string out(size, '\0');
  std::size_t actual = 0;
  // libdeflate checks the CRC-32 and the size against the trailer.
  if (libdeflate_gzip_decompress(decompressor.get(), data.data(), data.size(), out.data(),
                                 out.size(), &actual) != LIBDEFLATE_SUCCESS ||
      actual != size) {
    throw Error("decompress user data: ", Error("gzip: invalid or truncated data"));
  }
  return out;
}

}  // namespace vorn
