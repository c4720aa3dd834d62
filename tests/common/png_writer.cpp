/*
 * Writes an uncompressed-pixel PNG: each row gets a leading filter byte of 0, the whole image is
 * deflated with zlib at level 6, and the result is framed as signature, IHDR, IDAT and IEND
 * chunks. Each chunk is its big-endian length, its type, its data and a CRC. Returns false if
 * compression, opening the file, writing or closing fails.
 */
#include "tests/common/png_writer.h"

#include <zlib.h>

#include <cstdio>
#include <string>

namespace {

// Writes the low 32 bits of v with the most significant byte first, e.g. 300 becomes 00 00 01 2C.
void Be32(std::string& out, unsigned long v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Be32(out, data.size());
  std::string body = std::string(type, 4) + data;
  out += body;
  // The CRC covers type and data but not the length, as PNG requires.
  Be32(out, crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

}  // namespace

bool WritePng(const AnsiString& path, int width, int height, const std::vector<unsigned char>& rgb) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    // rgb must hold width*height*3 bytes, stored row by row.
    raw.append(reinterpret_cast<const char*>(&rgb[static_cast<size_t>(y) * width * 3]), static_cast<size_t>(width) * 3);
  }
  // compressBound gives the worst-case size; compress2 lowers size to what it actually used, and
  // the buffer is trimmed to that afterwards.
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                6) != Z_OK)
    return false;
  packed.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  Be32(header, static_cast<unsigned long>(width));
  Be32(header, static_cast<unsigned long>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose is checked as well, since buffered data may only fail to reach the file on close.
  return std::fclose(f) == 0 && ok;
}
