/*
 * Loads a parameter document into a pugixml tree and reads and writes its values. When no file
 * exists it starts a fresh tree with a UTF-8 declaration; otherwise it decodes the file's bytes to
 * UTF-8 and then checks the parse result and nesting depth before setting Root. Failures go into
 * ErrorText instead of throwing, and Root then stays null, so later reads find nothing. The read
 * helpers turn an element's UTF-8 text into the in-memory code page and fall back to empty or 0,
 * the write helpers convert back, and cXML_MS_SAVER serialises the tree for ParamSave.
 */
#include "paramstore/param_store.h"

#include <exception>

#include "paramstore/param_encoding.h"
#include "support/files/file_utils.h"
#include "text/ansi_str_split.h"
#include "text/text_convert.h"

// An empty or missing path reads nothing. The root is named rootName, or "root" when that is
// empty, and the declaration is prepended so it comes before the root element.
cPARAMBASE2::cPARAMBASE2(const AnsiString& path, const AnsiString& rootName) {
  if (path.empty() || !FileExists(path)) {
    Root = Document.append_child((rootName.empty() ? AnsiString("root") : rootName).c_str());
    pugi::xml_node decl = Document.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return;
  }
  TMemoryStream file;
  if (!file.LoadFromFile(path)) {
    ErrorText = "Error reading from file/stream";
    return;
  }
  Load(file.Bytes(), rootName);
}

void cPARAMBASE2::Load(const std::string& bytes, const AnsiString& rootName) {
  // Decoding runs first so pugixml is always told UTF-8. A refused code page leaves the document
  // empty and Root null.
  const sPARAMTEXT text = DecodeParamBytes(bytes);
  if (!text.error.empty()) {
    ErrorText = text.error;
    return;
  }
  TakeLoaded(Document.load_buffer(text.utf8.data(), text.utf8.size(), pugi::parse_default, pugi::encoding_utf8),
             rootName);
}

void cPARAMBASE2::TakeLoaded(const pugi::xml_parse_result& result, const AnsiString& rootName) {
  if (!result) {
    ErrorText = result.description();
    return;
  }
  // A document that parsed but nests too deep stays loaded, yet Root is left null, so nothing is
  // read from it or written to it.
  if (ParamNestsTooDeep(Document)) {
    ErrorText = ParamTooDeepText();
    return;
  }
  // When rootName is given and no top-level node has that name, Root is null.
  Root = rootName.empty() ? Document.first_child() : Document.child(rootName.c_str());
}

bool ParamNestsTooDeep(const pugi::xml_document& document) {
  // Walks the tree in document order by its links, keeping the depth in a counter.
  int depth = 1;
  pugi::xml_node node = document.first_child();
  while (node) {
    // The root is level 1, so its child is level 2 and an element at level 65 returns true. Text
    // nodes deeper than the bound do not count.
    if (node.type() == pugi::node_element && depth > kParamMaxDepth) return true;
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    // Climbs one level per step until it reaches a node with a next sibling. At the document node
    // the parent is null and the walk ends.
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node) node = node.next_sibling();
  }
  return false;
}

AnsiString ParamTooDeepText() { return "The document nests deeper than " + std::to_string(kParamMaxDepth) + " levels"; }

cPARAMBASE2::cPARAMBASE2(const sPARAMBYTES& source, const AnsiString& rootName) { Load(source.bytes, rootName); }

cPARAMBASE2::cPARAMBASE2(pugi::xml_node node) : Root(node) {}

cPARAM2::cPARAM2(const sPARAMFILE& file) : cPARAMBASE2(file.path, "Marvolen") { AddWorkingFolders(file); }

cPARAM2::cPARAM2(const sPARAMFILE& file, const sPARAMBYTES& source) : cPARAMBASE2(source, "Marvolen") {
  AddWorkingFolders(file);
}

void cPARAM2::AddWorkingFolders(const sPARAMFILE& file) {
  if (!Root) return;
  // Each folder is added only when the file lacks it, so a folder the file already names stays as
  // it is.
  try {
    // Kept as UTF-8 like every other text of the file, so a folder with Greek
    // letters in its name reads back as it was.
    if (!Root.child("FirstTempDir"))
      Root.append_child("FirstTempDir").text().set(AnsiToUtf8(file.firstTempDir).c_str());
    if (!Root.child("ClientSaveDir"))
      Root.append_child("ClientSaveDir").text().set(AnsiToUtf8(file.clientSaveDir).c_str());
  } catch (const std::exception& e) {
    ErrorText = e.what();
  }
}

cPARAM2::cPARAM2(pugi::xml_node node) : cPARAMBASE2(node) {}

AnsiString ParamReadText(pugi::xml_node node, const AnsiString& name) {
  return Utf8ToAnsi(node.child(name.c_str()).text().get());
}

int ParamReadInt(pugi::xml_node node, const AnsiString& name) {
  // A missing element or text that is not an integer reads as 0.
  int value = 0;
  return TryStrToInt(ParamReadText(node, name), value) ? value : 0;
}

bool ParamReadBool(pugi::xml_node node, const AnsiString& name) { return ParamReadInt(node, name) != 0; }

// An element with no children also counts, as does one whose single child is text or CDATA.
bool ParamIsValueNode(pugi::xml_node node) {
  int children = 0;
  for (pugi::xml_node child : node.children()) {
    if (++children > 1) return false;
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) return false;
  }
  return true;
}

namespace {

pugi::xml_node FindList(const cPARAMBASE2& store, const AnsiString& path) {
  cANSISTRSPLIT steps(path, "\\/");
  // Steps split on either slash, so "Lists/Printers" becomes
  // Root.child("Lists").child("Printers").
  pugi::xml_node node = store.Root;
  // An empty step names nothing (text nodes have empty names too).
  for (int i = 0; i < steps.count() && node; ++i)
    node = steps[i].empty() ? pugi::xml_node() : node.child(steps[i].c_str());
  // An empty path gives a null node rather than Root.
  return steps.count() ? node : pugi::xml_node();
}

template <typename Map, typename Convert>
void ReadList(const cPARAMBASE2& store, const AnsiString& path, Map& map, Convert convert) {
  pugi::xml_node list = FindList(store, path);
  if (!list) return;
  // Items without a key are skipped. Because emplace does not overwrite, the first item with a
  // given key wins, and a missing val reads as empty.
  for (pugi::xml_node item : list.children()) {
    pugi::xml_node key = item.child("key");
    if (!key) continue;
    map.emplace(Utf8ToAnsi(key.text().get()), convert(Utf8ToAnsi(item.child("val").text().get())));
  }
}

}  // namespace

void ParamReadTextMap(const cPARAMBASE2& store, const AnsiString& path, ParamTextMap& map) {
  ReadList(store, path, map, [](const AnsiString& v) { return v; });
}

void ParamReadIntMap(const cPARAMBASE2& store, const AnsiString& path, ParamIntMap& map) {
  ReadList(store, path, map, [](const AnsiString& v) {
    int value = 0;
    return TryStrToInt(v, value) ? value : 0;
  });
}

void ParamWriteText(pugi::xml_node node, const AnsiString& name, const AnsiString& value) {
  if (name.empty()) return;
  try {
    // XML names cannot start with a digit, so "3D" is stored as "_3D".
    AnsiString element = (name[0] >= '0' && name[0] <= '9') ? "_" + name : name;
    std::string utf8 = AnsiToUtf8(value);
    bool found = false;
    // Every element with this name is set, not only the first.
    for (pugi::xml_node child = node.child(element.c_str()); child; child = child.next_sibling(element.c_str())) {
      found = true;
      pugi::xml_node text;
      // Only the first text or CDATA child is replaced; any later ones stay as they are.
      for (pugi::xml_node c : child.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
          text = c;
          break;
        }
      // An empty text is no text child at all: that is how the file reads
      // back, so a save of what was read leaves the bytes as they were.
      if (utf8.empty()) {
        if (text) child.remove_child(text);
        continue;
      }
      if (!text) text = child.append_child(pugi::node_pcdata);
      text.set_value(utf8.c_str());
    }
    if (!found) {
      pugi::xml_node added = node.append_child(element.c_str());
      if (!utf8.empty()) added.append_child(pugi::node_pcdata).set_value(utf8.c_str());
    }
  } catch (...) {
    // A write that cannot be made has no effect; callers never see a failure.
  }
}

void ParamWriteText(pugi::xml_node node, const AnsiString& name, const char* value) {
  ParamWriteText(node, name, AnsiString(value ? value : ""));
}

void ParamWriteInt(pugi::xml_node node, const AnsiString& name, int value) {
  ParamWriteText(node, name, std::to_string(value));
}

void ParamWriteBool(pugi::xml_node node, const AnsiString& name, bool value) {
  ParamWriteText(node, name, value ? "1" : "0");
}

// A stream exception is caught and remembered. pugixml goes on handing over later chunks, and
// success() reports the failure afterwards.
void cXML_MS_SAVER::write(const void* data, size_t size) {
  try {
    stream.WriteBuffer(data, size);
  } catch (...) {
    ok = false;
  }
}

// One tab per nesting level and UTF-8 output, which is why the depth bound limits a saved file's
// size.
void cXML_MS_SAVER::Save(const pugi::xml_document& document, cXML_MS_SAVER& writer) {
  document.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
}
