// File checks, the separate map, the destination keys and the print batches.
#include <algorithm>

#include "environment/idriver_srv.h"
#include "environment/sections/record_fields.h"
#include "environment/sections/section_root.h"
#include "text/ansi_str_split.h"

namespace {

// The element's text as an integer, or 0 when it is not a number.
int Trimmed(pugi::xml_node n) { return ToIntDef(ElementText(n), 0); }

// Compares the suffix without regard to ASCII case, so "_aS" ends with "s"; a text shorter than
// the suffix never matches.
bool EndsWithNoCase(const AnsiString& text, const char* end) {
  const AnsiString e = end;
  return text.size() >= e.size() && SameTextAscii(text.substr(text.size() - e.size()), e);
}

}  // namespace

// Splits the text on spaces, CR, LF and tabs and turns each piece, read as a decimal from 0 to
// 255, into one byte: "27 64" gives two bytes. Runs of blanks are allowed, but any piece that
// fails, as in "27 300", makes the whole result empty, and empty input gives empty output.
std::string DecodeLocBytes(const AnsiString& text) {
  std::string bytes;
  AnsiString piece;
  auto take = [&]() {
    if (piece.empty()) return true;
    const int v = ToIntDef(piece, -1);
    piece.clear();
    if (v < 0 || v > 255) return false;
    bytes += static_cast<char>(v);
    return true;
  };
  for (char c : text) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      if (!take()) return std::string();
    } else {
      piece += c;
    }
  }
  return take() ? bytes : std::string();
}

void cENVIRON::LoadFileChecks(pugi::xml_node given) {
  // Only the checks are cleared; FileCheckTime and FileDeltaTime keep their previous values unless
  // the root sets them.
  FileChecks.checks.clear();
  cSECTIONROOT section(*this, given);
  pugi::xml_node root = section.root();
  for (pugi::xml_node entry : root.child("FileChecks").children()) {
    if (entry.type() != pugi::node_element) continue;
    AnsiString path;
    sFILECHECK check;
    for (pugi::xml_node field : entry.children()) {
      if (!ValueElement(field)) continue;
      const std::string_view name = field.name();
      if (name == "FCHK_Pathname") path = ElementText(field);
      else if (name == "FCHK_WaitSec") check.FCHK_WaitSec = Trimmed(field);
      else if (name == "FCHK_Action") check.FCHK_Action = Trimmed(field);
      else if (name == "FCHK_MoveFolder") check.FCHK_MoveFolder = ElementText(field);
    }
    // An entry without a path is dropped; a repeated path replaces the earlier check.
    if (!path.empty()) FileChecks.checks[path] = check;
  }
  if (pugi::xml_node t = root.child("FileCheckTime")) FileChecks.FileCheckTime = Trimmed(t);
  if (pugi::xml_node t = root.child("FileDeltaTime")) FileChecks.FileDeltaTime = Trimmed(t);
}

void cENVIRON::LoadSeparateMap(pugi::xml_node given) {
  // The map is cleared before the read, so a missing section leaves it empty.
  SeparateMap.clear();
  cSECTIONROOT section(*this, given);
  cPARAMBASE2 view(section.root());
  ParamReadTextMap(view, "SeparateMap", SeparateMap);
}

void cENVIRON::LoadDestKeyData(pugi::xml_node given) {
  DestKeyData.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node entry : section.root().child("DestKeyData").children()) {
    // Needs an element with children and an _xs key. Each child named "_<x>" becomes a value, with
    // "<name>s" giving its flag and "<name>pr" its pr: _a, _as=1, _apr=P give {a, true, P}. Any
    // name ending in s or pr, _xs included, is never a value itself.
    if (entry.type() != pugi::node_element || ParamIsValueNode(entry) || !entry.child("_xs")) continue;
    cVTCOPYDATA data;
    data.line = ToIntDef(Utf8ToAnsi(entry.child("line").text().get()), 0);
    data.column = ToIntDef(Utf8ToAnsi(entry.child("column").text().get()), 0);
    for (pugi::xml_node child : entry.children()) {
      if (child.type() != pugi::node_element) continue;
      const AnsiString name = child.name();
      if (name.empty() || name[0] != '_' || EndsWithNoCase(name, "s") || EndsWithNoCase(name, "pr")) continue;
      cTCOPYDATA value;
      value.value = ElementText(child);
      if (pugi::xml_node s = entry.child((name + "s").c_str())) value.flag = ToIntDef(ElementText(s), 0) != 0;
      if (pugi::xml_node pr = entry.child((name + "pr").c_str())) value.pr = ElementText(pr);
      data.values.push_back(value);
    }
    const AnsiString key = Utf8ToAnsi(entry.child("_xs").text().get());
    // An entry without a key could never be found; it is dropped like one without values.
    if (!key.empty() && !data.values.empty()) DestKeyData[key] = data;
  }
}

void cENVIRON::LoadBatchData(pugi::xml_node given) {
  // Header and footer sizes, the heuristic and the batches are reset, so settings left out of the
  // file do not carry over from an earlier load.
  BatchVar.HeaderBytes = 0;
  BatchVar.FooterBytes = 0;
  BatchVar.Heuristic.clear();
  BatchVar.batches.clear();
  cSECTIONROOT section(*this, given);
  pugi::xml_node root = section.root();
  BatchVar.OraBatch = ParamReadInt(root, "OraBatch");
  BatchVar.SeparatePrintouts = ParamReadBool(root, "SeparatePrintouts");
  pugi::xml_node data = root.child("BatchData");
  std::vector<std::string> names;
  // HeaderBytes, FooterBytes and Heuristic given as values are settings; every other element name
  // is collected and read as a batch below.
  for (pugi::xml_node child : data.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string name = child.name();
    if (ValueElement(child) && name.size() >= 2 && name == "HeaderBytes") BatchVar.HeaderBytes = Trimmed(child);
    else if (ValueElement(child) && name.size() >= 2 && name == "FooterBytes") BatchVar.FooterBytes = Trimmed(child);
    else if (ValueElement(child) && name.size() >= 2 && name == "Heuristic") BatchVar.Heuristic = ElementText(child);
    else names.push_back(name);
  }
  for (const auto& name : names) {
    pugi::xml_node node = data.child(name.c_str());
    cBATCHDATA batch;
    for (pugi::xml_node field : node.children()) {
      if (!ValueElement(field)) continue;
      const std::string_view f = field.name();
      if (f == "lektiko") batch.lektiko = TrimText(ElementText(field));
      else if (f == "exclude") batch.exclude = TrimText(ElementText(field));
      else if (f == "aLine") batch.aLine = Trimmed(field);
      else if (f == "aPos") batch.aPos = Trimmed(field);
      else if (f == "height") batch.height = Trimmed(field);
      else if (f == "xLine") batch.xLine = Trimmed(field);
      else if (f == "xColumn") batch.xColumn = Trimmed(field);
      else if (f == "xWidth") batch.xWidth = Trimmed(field);
      else if (f == "clrLines") batch.clrLines = Trimmed(field);
      else if (f == "xLocBytes") batch.xLocBytes = TrimText(ElementText(field));
    }
    // A batch needs a lektiko and an aLine of at least 1; otherwise it is dropped.
    if (batch.lektiko.empty() || batch.aLine < 1) continue;
    // xLocData is empty when any piece of xLocBytes fails to decode.
    batch.xLocData = DecodeLocBytes(batch.xLocBytes);
    BatchVar.batches.push_back(batch);
  }
  // Longer lektiko first, then in character order, with equal keys keeping their file order: ABC,
  // AB, B.
  std::stable_sort(BatchVar.batches.begin(), BatchVar.batches.end(), [](const cBATCHDATA& a, const cBATCHDATA& b) {
    if (a.lektiko.size() != b.lektiko.size()) return a.lektiko.size() > b.lektiko.size();
    return a.lektiko < b.lektiko;
  });
}
