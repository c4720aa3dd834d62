#pragma once
// Byte streams of the form library. Writing raises EStreamError when the
// bytes cannot all be written, as the library's streams do.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/scoped_win.h"
#include "text/ansi_string.h"

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStream {
 public:
  virtual ~TStream() = default;
  // Writes every byte or raises EStreamError.
  virtual void WriteBuffer(const void* data, size_t count) = 0;
};

class TMemoryStream : public TStream {
 public:
  void WriteBuffer(const void* data, size_t count) override { bytes_.append(static_cast<const char*>(data), count); }
  // Replaces the content with the whole file; false when it cannot be read.
  bool LoadFromFile(const AnsiString& path);
  const std::string& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  void Clear() { bytes_.clear(); }

 private:
  std::string bytes_;
};

// A file written from its start; the handle is closed by the destructor.
class TFileStream : public TStream {
 public:
  // Creates or truncates the file for writing; Handle() is invalid on failure.
  explicit TFileStream(const std::wstring& path);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  bool IsOpen() const { return handle_.Valid(); }
  DWORD LastError() const { return lastError_; }
  void WriteBuffer(const void* data, size_t count) override;
  // Pushes the written bytes to the disk; false on failure.
  bool Flush();
  // Closes the handle; false when closing failed.
  bool Close();

 private:
  cSCOPEDHANDLE handle_;
  DWORD lastError_ = 0;
};
