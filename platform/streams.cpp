/*
 * Reads a whole file into a memory stream, and writes, flushes and closes a file stream through
 * one owned handle. TFileStream keeps the Windows error code of its last failed step in
 * lastError_, so a caller whose WriteBuffer threw, or whose Flush or Close returned false, can
 * still ask why. The flush goes through the system-call table, so a test can make it fail.
 */
#include "platform/streams.h"

#include "text/text_convert.h"
#include "platform/scoped_win.h"
#include "platform/system_calls.h"

bool TMemoryStream::LoadFromFile(const AnsiString& path) {
  // Others may hold the file open for reading or writing, and it can still be read.
  HANDLE h = CreateFileW(AnsiToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  cAUTOHANDLE owner(&h);
  std::string content;
  char buf[65536];
  DWORD got = 0;
  // ReadFile reports the end of the file as success with 0 bytes, which ends the loop; a failed
  // read sets ok to false instead.
  bool ok = true;
  while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != FALSE) && got > 0) content.append(buf, got);
  // bytes_ is replaced only after a complete read, so a failure leaves the old content.
  if (!ok) return false;
  bytes_ = std::move(content);
  return true;
}

TFileStream::TFileStream(const std::wstring& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  if (!handle_.Valid()) lastError_ = GetLastError();
}

TFileStream::~TFileStream() { Close(); }

void TFileStream::WriteBuffer(const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    // WriteFile's count is a DWORD, so a larger size_t count goes in pieces of at most 0x10000000
    // bytes.
    DWORD chunk = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
    DWORD written = 0;
    // A call that succeeds but writes 0 bytes would loop forever, so it counts as a failure.
    if (!handle_.Valid() || !WriteFile(handle_.Get(), p, chunk, &written, nullptr) || written == 0) {
      // With no handle there was no call, so GetLastError would describe something else.
      lastError_ = handle_.Valid() ? GetLastError() : ERROR_INVALID_HANDLE;
      throw EStreamError("Stream write error");
    }
    p += written;
    count -= written;
  }
}

bool TFileStream::Flush() {
  if (!handle_.Valid() || !SysCalls().saveFiles.flush(handle_.Get())) {
    lastError_ = handle_.Valid() ? GetLastError() : ERROR_INVALID_HANDLE;
    return false;
  }
  return true;
}

bool TFileStream::Close() {
  // With no handle held, Reset returns true, so a second Close, or the destructor's, after an
  // explicit one succeeds.
  const bool ok = handle_.Reset();
  if (!ok) lastError_ = GetLastError();
  return ok;
}
