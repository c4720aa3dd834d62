// The keys of the fiscal signature devices, deciphered by the maker's
// library zovavurodarera.dll from the program's own folder.
#include <cstdlib>

#include "environment/idriver_srv.h"
#include "environment/sections/record_fields.h"
#include "environment/sections/section_root.h"
#include "platform/scoped_win.h"

namespace {

using MemShow = unsigned char* (*)(const unsigned char* bytes, int count, void* area);

// The key library for the length of one loader.
class cKEYLIBRARY {
 public:
  // Loads the library from programDir followed by a backslash and the file name; when loading
  // fails, the Windows error code is logged and show stays null, so ready() is false and both key
  // loaders return without reading any keys.
  explicit cKEYLIBRARY(const AnsiString& programDir) {
    module.Reset(LoadLibraryW(AnsiToWide(programDir + "\\zovavurodarera.dll").c_str()));
    if (!module.Valid()) {
      WriteLog(StrFormat("Could not load zovavurodarera.dll, error %u", static_cast<unsigned>(GetLastError())));
      return;
    }
    // The export is looked up by name and cast through void*; when it is absent the failure is
    // logged and show stays null, which again makes ready() false.
    show = reinterpret_cast<MemShow>(reinterpret_cast<void*>(GetProcAddress(module.Get(), "_CorvanelMemShow")));
    if (!show) WriteLog("Function not found: CorvanelMemShow");
  }
  // Copies are deleted so that only one object holds the module and the function pointer taken
  // from it.
  cKEYLIBRARY(const cKEYLIBRARY&) = delete;
  cKEYLIBRARY& operator=(const cKEYLIBRARY&) = delete;

  bool ready() const { return show != nullptr; }
  // The library's answer as uppercase hexadecimal; empty when it gives none.
  AnsiString Decipher(const unsigned char* bytes, int count, void* area) const {
    // Calls show without checking it, so callers test ready() first; the returned block is read as
    // exactly count bytes, each written as two uppercase hex digits (32 bytes give 64 characters,
    // byte 0x0A gives "0A"), and is then released with std::free.
    unsigned char* block = show(bytes, count, area);
    if (!block) return AnsiString();
    AnsiString hex;
    for (int i = 0; i < count; ++i) hex += StrFormat("%02X", block[i]);
    std::free(block);
    return hex;
  }

 private:
  cMODULE module;
  MemShow show = nullptr;
};

// A pair of characters read as strtol reads base 16 (a pair without a hex digit at its start is 0).
long HexPair(const AnsiString& text, size_t at) {
  // The second character is taken only when it exists; strtol stops at the first non-hex
  // character, so "7G" gives 7, and a sign is accepted, so "-1" gives -1, which the callers reject
  // or zero by testing for 0..255.
  char pair[3] = {text[at], at + 1 < text.size() ? text[at + 1] : '\0', '\0'};
  return std::strtol(pair, nullptr, 16);
}

}  // namespace

void cENVIRON::LoadEsTaxisKeyEx(pugi::xml_node given) {
  // The map is cleared before the library check, so a missing library leaves it empty.
  EafdssKeys.clear();
  cKEYLIBRARY library(ProgramDir);
  if (!library.ready()) return;
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node entry : section.root().child("EsTaxisKeyEx").children()) {
    // Entries with no key child are skipped; the device name is upper-cased so that later lookups
    // by device match whatever case the file used.
    if (entry.type() != pugi::node_element || !entry.child("key")) continue;
    const AnsiString device = UpperSystem(Utf8ToAnsi(entry.child("key").text().get()));
    if (device.empty()) continue;
    cEAFDSSINFO info;
    info.afm = entry.child("afm").text().get();
    // A usrAeskey shorter than 64 characters leaves key empty, but the device is still recorded
    // with its afm.
    const AnsiString stored = AnsiString(entry.child("usrAeskey").text().get()).substr(0, 64);
    if (stored.size() >= 64) {
      unsigned char bytes[32];
      bool valid = true;
      // The loop stops at the first pair outside 0..255, and in that case Decipher is not called
      // and key stays empty.
      for (size_t i = 0; i < 32 && valid; ++i) {
        long v = HexPair(stored, i * 2);
        valid = v >= 0 && v <= 255;
        bytes[i] = static_cast<unsigned char>(v);
      }
      if (valid) info.key = library.Decipher(bytes, 32, KeyDataArea);
    }
    // emplace keeps the first entry for a device; later duplicates are ignored.
    EafdssKeys.emplace(device, info);
  }
}

// Does not clear EafdssKeys and skips devices already present, so entries from LoadEsTaxisKeyEx
// win as long as that loader runs first.
void cENVIRON::LoadEsTaxisKey(pugi::xml_node given, bool decipher) {
  cKEYLIBRARY library(ProgramDir);
  if (!library.ready()) return;
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node entry : section.root().child("EsTaxisKey").children()) {
    if (entry.type() != pugi::node_element || !ParamIsValueNode(entry) || !entry.name()[0]) continue;
    const AnsiString device = UpperSystem(Utf8ToAnsi(entry.name()));
    if (EafdssKeys.count(device)) continue;
    const AnsiString stored = ElementText(entry).substr(0, 64);
    cEAFDSSINFO info;
    if (decipher) {
      // Unlike the Ex loader, pairs outside 0..255 become 0 rather than rejecting the key; the
      // count passed is stored.size()/2, so 63 characters fill 32 bytes but decipher 31, and an
      // empty text deciphers 0 bytes.
      unsigned char bytes[32] = {0};
      for (size_t i = 0; i < 32 && i * 2 < stored.size(); ++i) {
        long v = HexPair(stored, i * 2);
        bytes[i] = static_cast<unsigned char>(v >= 0 && v <= 255 ? v : 0);
      }
      info.key = library.Decipher(bytes, static_cast<int>(stored.size() / 2), KeyDataArea);
    } else {
      // Without deciphering, the stored text (at most 64 characters) is kept as it is.
      info.key = stored;
    }
    EafdssKeys.emplace(device, info);
  }
}
