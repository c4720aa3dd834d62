#include "support/archive/sha256.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "platform/system_library.h"
#include "support/files/file_utils.h"
#include "support/process/run_exe.h"
#include "text/text_convert.h"

// XP SP3 has SHA-256 in its AES provider; the headers offer it only to a
// build for SP3 and later, and this one is for XP as a whole.
#ifndef CALG_SHA_256
#define CALG_SHA_256 (ALG_CLASS_HASH | ALG_TYPE_ANY | 12)  // ALG_SID_SHA_256
#endif

namespace {

constexpr DWORD kChunkBytes = 1 << 20;
constexpr DWORD kDigestBytes = 32;

// Feeds a hash with the file's bytes, chunk by chunk.
class cFILEHASHER {
 public:
  virtual ~cFILEHASHER() = default;
  virtual bool Add(const BYTE* data, DWORD size) = 0;
  virtual bool Finish(BYTE (&digest)[kDigestBytes]) = 0;
  // What failed, for the text; the Windows (or NTSTATUS) code beside it.
  AnsiString what;
  DWORD code = 0;
};

// CNG's functions, looked up at run time: XP has no bcrypt.dll.
using NTSTATUS_ = LONG;
using OpenAlgorithmFn = NTSTATUS_(WINAPI*)(void**, const wchar_t*, const wchar_t*, ULONG);
using CloseAlgorithmFn = NTSTATUS_(WINAPI*)(void*, ULONG);
using CreateHashFn = NTSTATUS_(WINAPI*)(void*, void**, BYTE*, ULONG, BYTE*, ULONG, ULONG);
using HashDataFn = NTSTATUS_(WINAPI*)(void*, BYTE*, ULONG, ULONG);
using FinishHashFn = NTSTATUS_(WINAPI*)(void*, BYTE*, ULONG, ULONG);
using DestroyHashFn = NTSTATUS_(WINAPI*)(void*);

class cCNGHASHER : public cFILEHASHER {
 public:
  cCNGHASHER() {
    openAlgorithm = Function<OpenAlgorithmFn>("BCryptOpenAlgorithmProvider");
    closeAlgorithm = Function<CloseAlgorithmFn>("BCryptCloseAlgorithmProvider");
    createHash = Function<CreateHashFn>("BCryptCreateHash");
    hashData = Function<HashDataFn>("BCryptHashData");
    finishHash = Function<FinishHashFn>("BCryptFinishHash");
    destroyHash = Function<DestroyHashFn>("BCryptDestroyHash");
  }
  ~cCNGHASHER() override {
    if (hash) destroyHash(hash);
    if (algorithm) closeAlgorithm(algorithm, 0);
  }
  cCNGHASHER(const cCNGHASHER&) = delete;
  cCNGHASHER& operator=(const cCNGHASHER&) = delete;

  // bcrypt.dll is there with every function this needs.
  bool Available() const {
    return openAlgorithm && closeAlgorithm && createHash && hashData && finishHash && destroyHash;
  }
  bool Start() {
    // The hash object's memory is left to CNG (Windows 7 on); Vista wants it
    // given, so it is given everywhere.
    LONG status = openAlgorithm(&algorithm, L"SHA256", nullptr, 0);
    if (status < 0) return Failed("BCryptOpenAlgorithmProvider", status);
    object.resize(1024);
    status = createHash(algorithm, &hash, object.data(), static_cast<ULONG>(object.size()), nullptr, 0, 0);
    if (status < 0) {
      hash = nullptr;
      return Failed("BCryptCreateHash", status);
    }
    return true;
  }
  bool Add(const BYTE* data, DWORD size) override {
    const LONG status = hashData(hash, const_cast<BYTE*>(data), size, 0);
    return status >= 0 || Failed("BCryptHashData", status);
  }
  bool Finish(BYTE (&digest)[kDigestBytes]) override {
    const LONG status = finishHash(hash, digest, kDigestBytes, 0);
    return status >= 0 || Failed("BCryptFinishHash", status);
  }

 private:
  template <typename F>
  F Function(const char* name) {
    return library.Function<F>(name);
  }
  bool Failed(const char* call, LONG status) {
    what = call;
    code = static_cast<DWORD>(status);
    return false;
  }

  // Never a bcrypt.dll planted in the current folder or beside the exe.
  const cSYSTEMLIBRARY library{L"bcrypt.dll"};
  OpenAlgorithmFn openAlgorithm = nullptr;
  CloseAlgorithmFn closeAlgorithm = nullptr;
  CreateHashFn createHash = nullptr;
  HashDataFn hashData = nullptr;
  FinishHashFn finishHash = nullptr;
  DestroyHashFn destroyHash = nullptr;
  void* algorithm = nullptr;
  void* hash = nullptr;
  std::vector<BYTE> object;
};

class cCRYPTOAPIHASHER : public cFILEHASHER {
 public:
  ~cCRYPTOAPIHASHER() override {
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
  }
  cCRYPTOAPIHASHER() = default;
  cCRYPTOAPIHASHER(const cCRYPTOAPIHASHER&) = delete;
  cCRYPTOAPIHASHER& operator=(const cCRYPTOAPIHASHER&) = delete;

  bool Start() {
    // No provider name: XP SP3 calls its AES provider "(Prototype)", later
    // systems do not; the type's default is the right one on both.
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
      provider = 0;
      return Failed("CryptAcquireContext(PROV_RSA_AES)");
    }
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
      hash = 0;
      return Failed("CryptCreateHash(CALG_SHA_256)");
    }
    return true;
  }
  bool Add(const BYTE* data, DWORD size) override {
    return CryptHashData(hash, data, size, 0) || Failed("CryptHashData");
  }
  bool Finish(BYTE (&digest)[kDigestBytes]) override {
    DWORD size = kDigestBytes;
    if (!CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) return Failed("CryptGetHashParam");
    return size == kDigestBytes || Failed("CryptGetHashParam");
  }

 private:
  bool Failed(const char* call) {
    what = call;
    code = GetLastError();
    return false;
  }
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
};

AnsiString Hex(const BYTE* bytes, DWORD count) {
  static const char kDigits[] = "0123456789abcdef";
  AnsiString text;
  for (DWORD i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

AnsiString HashFailure(const std::wstring& path, const cFILEHASHER& hasher) {
  return StrFormat("Could not hash %s: %s failed, error 0x%08lX", WideToAnsi(path).c_str(), hasher.what.c_str(),
                   static_cast<unsigned long>(hasher.code));
}

// Reads the whole file into a started hasher.
bool HashFile(const std::wstring& path, cFILEHASHER& hasher, std::string& hexLower, AnsiString& error) {
  const AnsiString shown = WideToAnsi(path);
  HANDLE file = CreateFileW(LongPathForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = StrFormat("Could not open %s, error %lu", shown.c_str(), static_cast<unsigned long>(GetLastError()));
    return false;
  }
  cAUTOHANDLE closeFile(&file);
  std::vector<BYTE> chunk(kChunkBytes);
  // Each pass reads a chunk or meets the end: the file's size bounds the loop.
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk.data(), kChunkBytes, &got, nullptr)) {
      error = StrFormat("Could not read %s, error %lu", shown.c_str(), static_cast<unsigned long>(GetLastError()));
      return false;
    }
    if (got == 0) break;
    if (!hasher.Add(chunk.data(), got)) {
      error = HashFailure(path, hasher);
      return false;
    }
  }
  BYTE digest[kDigestBytes];
  if (!hasher.Finish(digest)) {
    error = HashFailure(path, hasher);
    return false;
  }
  hexLower = Hex(digest, kDigestBytes);
  return true;
}

template <typename HASHER>
bool StartAndHash(HASHER& hasher, const std::wstring& path, std::string& hexLower, AnsiString& error) {
  if (!hasher.Start()) {
    error = HashFailure(path, hasher);
    return false;
  }
  return HashFile(path, hasher, hexLower, error);
}

}  // namespace

bool Sha256OfFile(const std::wstring& path, std::string& hexLower, AnsiString& error, eHASHPROVIDER provider) {
  if (provider != eHASHPROVIDER::kCryptoApi) {
    cCNGHASHER cng;
    if (cng.Available()) return StartAndHash(cng, path, hexLower, error);
    if (provider == eHASHPROVIDER::kCng) {
      error = "Could not hash " + WideToAnsi(path) + ": the system's bcrypt.dll cannot be loaded";
      return false;
    }
  }
  cCRYPTOAPIHASHER cryptoApi;
  return StartAndHash(cryptoApi, path, hexLower, error);
}
