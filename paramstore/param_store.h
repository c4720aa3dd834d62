#pragma once
// The parameter store: one XML document of the suite's parameter file, its
// root element, and the reading, writing and saving rules every program of
// the suite shares. Text in the file is UTF-8, text in memory code page 1253.
#include <functional>
#include <map>
#include <string>

#include <pugixml.hpp>

#include "platform/streams.h"
#include "text/ansi_string.h"

// A parameter document's bytes, read instead of its file: what a check run's
// earlier steps would have saved.
struct sPARAMBYTES {
  std::string bytes;
};

class cPARAMBASE2 {
 public:
  // Opens the file, or makes a new document when there is none.
  cPARAMBASE2(const AnsiString& path, const AnsiString& rootName);
  // Reads the document from bytes, as the file would be read.
  cPARAMBASE2(const sPARAMBYTES& source, const AnsiString& rootName);
  // A view of a node of another store's document; owns nothing.
  explicit cPARAMBASE2(pugi::xml_node node);
  cPARAMBASE2(const cPARAMBASE2&) = delete;
  cPARAMBASE2& operator=(const cPARAMBASE2&) = delete;

  pugi::xml_document Document;
  pugi::xml_node Root;
  AnsiString ErrorText;

 private:
  // Decodes the file's bytes (see param_encoding.h) and reads the document from them.
  void Load(const std::string& bytes, const AnsiString& rootName);
  // The root of the document just read, or ErrorText when it could not be read or nests too deep.
  void TakeLoaded(const pugi::xml_parse_result& result, const AnsiString& rootName);
};

// What the parameter store of a program takes from its environment: the
// file, and the two working folders the file must name. The environment
// converts to it, so the store needs nothing of the environment itself.
struct sPARAMFILE {
  AnsiString path;
  AnsiString firstTempDir;
  AnsiString clientSaveDir;
};

// The store bound to the suite's parameter file (root "Marvolen").
class cPARAM2 : public cPARAMBASE2 {
 public:
  explicit cPARAM2(const sPARAMFILE& file);
  // The file's document as the bytes give it.
  cPARAM2(const sPARAMFILE& file, const sPARAMBYTES& source);
  explicit cPARAM2(pugi::xml_node node);

 private:
  void AddWorkingFolders(const sPARAMFILE& file);
};

using ParamTextMap = std::map<AnsiString, AnsiString>;
using ParamIntMap = std::map<AnsiString, int>;

AnsiString ParamReadText(pugi::xml_node node, const AnsiString& name);
int ParamReadInt(pugi::xml_node node, const AnsiString& name);
bool ParamReadBool(pugi::xml_node node, const AnsiString& name);
bool ParamIsValueNode(pugi::xml_node node);
void ParamReadTextMap(const cPARAMBASE2& store, const AnsiString& path, ParamTextMap& map);
void ParamReadIntMap(const cPARAMBASE2& store, const AnsiString& path, ParamIntMap& map);

void ParamWriteText(pugi::xml_node node, const AnsiString& name, const AnsiString& value);
void ParamWriteText(pugi::xml_node node, const AnsiString& name, const char* value);
void ParamWriteInt(pugi::xml_node node, const AnsiString& name, int value);
void ParamWriteBool(pugi::xml_node node, const AnsiString& name, bool value);

// The deepest nesting of elements a parameter document may have. The suite's
// own files nest about five levels (root, section, entry, field); the bound
// leaves ample room above that, and keeps a saved file (one tab per level of
// indentation on every line) within a small multiple of the file read: a
// document nested thousands deep would otherwise grow with the square of its
// depth and fill the disk.
constexpr int kParamMaxDepth = 64;
// Whether elements nest deeper than kParamMaxDepth (the root is level 1);
// counted without recursion, so any depth is safe to ask about.
bool ParamNestsTooDeep(const pugi::xml_document& document);
// "The document nests deeper than 64 levels"
AnsiString ParamTooDeepText();

// Writes the document to path, first copying an existing file to the next
// numbered backup when asked. The file is replaced only by a complete new
// one, and never without its backup when one is asked for; a document nested
// deeper than kParamMaxDepth, or holding text that is not UTF-8, is not
// written. On false ErrorText says why and the old file is as it was.
bool ParamSave(cPARAMBASE2& store, const AnsiString& path, bool makeBackup);
// The bytes ParamSave writes for the document.
std::string ParamBytes(const cPARAMBASE2& store);
// Why ParamSave would not write these bytes of a document ("the document
// holds text that is not UTF-8 (at byte N)"); "" when it would. No XML
// reader takes such a file, the suite's programs included.
AnsiString ParamBytesProblem(const std::string& bytes);
// Puts the bytes in the file's place as ParamSave does, the old file first
// copied to the next numbered backup; on false error says why and the old
// file is as it was. A backup is put back so, byte for byte.
bool ParamSaveBytes(const AnsiString& path, const std::string& bytes, AnsiString& error);
// The numbered backups of the file at path: <name>N<extension> beside it.
AnsiString ParamBackupPath(const AnsiString& path, long number);
// The highest N of them; 0 when there is none. N is read from a name as C's
// atol reads it ("marvolen 5.xml", "marvolen0007.xml" count); a number past
// 2147483646 is ignored, and the logbook says so once.
long ParamNewestBackup(const AnsiString& path);
// The path of the backup that carries the highest N, under its own name; ""
// when there is none.
AnsiString ParamNewestBackupPath(const AnsiString& path);
// Hands each chunk of a serialised document to a stream; a stream error
// turns the success flag false instead of leaving the writer.
class cXML_MS_SAVER : public pugi::xml_writer {
 public:
  explicit cXML_MS_SAVER(TStream& stream) : stream(stream) {}
  void write(const void* data, size_t size) override;
  bool success() const { return ok; }

  // The indentation and format every saved parameter document uses.
  static void Save(const pugi::xml_document& document, cXML_MS_SAVER& writer);

 private:
  TStream& stream;
  bool ok = true;
};
