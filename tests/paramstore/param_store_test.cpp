/*
 * Exercises the parameter store from end to end. cPARAMBASE2 loads a file against an expected root
 * name; when it refuses the file, it leaves Root null, usually with ErrorText set. The ParamRead
 * and ParamWrite helpers read and change values under a node, and ParamSave writes the document
 * back. With its last argument true, a save copies the existing file to the next free numbered
 * backup beside it (marvolenN.xml) and refuses to go on unless that copy is whole; any failed save
 * leaves the original byte for byte and explains why in ErrorText. A cSYSCALLSOVERRIDE swaps
 * saveFiles.copy while it lives, so cases can stage full disks and competing savers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "paramstore/param_store.h"
#include "platform/system_calls.h"
#include "tests/common/env_fixture.h"
#include "tests/paramstore/aged_file.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// A store over the given file content.
struct StoreFile {
  // Declared before path on purpose: members are built in declaration order, and path's
  // initializer already uses dir.
  TempDir dir;
  AnsiString path = dir / "marvolen.xml";
  // The file is written here, so it exists before any cPARAMBASE2 over path reads it.
  explicit StoreFile(const std::string& content) { WriteFileBytes(path, content); }
};

// Returns the exact bytes cXML_MS_SAVER produces for doc, which are the bytes a saved file gets,
// without touching the disk.
std::string Saved(const pugi::xml_document& doc) {
  TMemoryStream out;
  cXML_MS_SAVER saver(out);
  cXML_MS_SAVER::Save(doc, saver);
  return out.Bytes();
}

}  // namespace

// A store over a missing file starts with an empty root and no error, and saving it creates the
// missing folder. A document built in memory carries encoding="UTF-8"; one that was read from a
// file does not.
TEST(ParamStore, ANewDocumentCarriesTheFullDeclarationAReadOneTheShortOne) {
  TempDir dir;
  {
    // The sub folder does not exist yet; only the later save may create it.
    cPARAMBASE2 fresh(dir / "sub\\marvolen.xml", "Marvolen");
    ASSERT_TRUE(fresh.Root);
    EXPECT_TRUE(fresh.ErrorText.empty());
    EXPECT_FALSE(PathExists(dir / "sub"));  // nothing written until saved
    // Passing true asks for a backup, but no file existed before, so there is nothing to copy.
    ASSERT_TRUE(ParamSave(fresh, dir / "sub\\marvolen.xml", true));
  }
  EXPECT_EQ(ReadFileBytes(dir / "sub\\marvolen.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Marvolen />\n");
  // The only entry is the new file: with no earlier file, no marvolen1.xml appears.
  EXPECT_EQ(ListFiles(dir / "sub"), std::vector<AnsiString>{"marvolen.xml"});  // no backup of nothing

  // An empty path and an empty root name still give a usable root, which is named "root".
  cPARAMBASE2 unnamed("", "");
  EXPECT_STREQ(unnamed.Root.name(), "root");

  // Read back (a byte-order mark is accepted), changed and saved: the declaration loses its encoding.
  WriteFileBytes(dir / "sub\\marvolen.xml", "\xEF\xBB\xBF" + ReadFileBytes(dir / "sub\\marvolen.xml"));
  // The file now starts with a UTF-8 byte-order mark, which loading must accept.
  cPARAMBASE2 again(dir / "sub\\marvolen.xml", "Marvolen");
  ASSERT_TRUE(again.Root);
  pugi::xml_node section = again.Root.append_child("PrinterMap");
  ParamWriteText(section.append_child("item"), "key", "MARVOLEN1");
  // The &, < and > must come out as entities in the file, as the expected bytes show.
  ParamWriteText(again.Root, "EsPostUrl", "http://127.0.0.1/x?a=1&b=<2>");
  // The expected bytes show a tab per level, one element per line, and a declaration that keeps
  // only version, because this document was read from a file.
  ASSERT_TRUE(ParamSave(again, dir / "sub\\marvolen.xml", false));
  EXPECT_EQ(ReadFileBytes(dir / "sub\\marvolen.xml"),
            "<?xml version=\"1.0\"?>\n"
            "<Marvolen>\n"
            "\t<PrinterMap>\n"
            "\t\t<item>\n"
            "\t\t\t<key>MARVOLEN1</key>\n"
            "\t\t</item>\n"
            "\t</PrinterMap>\n"
            "\t<EsPostUrl>http://127.0.0.1/x?a=1&amp;b=&lt;2&gt;</EsPostUrl>\n"
            "</Marvolen>\n");
}

// A malformed or empty file gives a parse error; a well-formed file with another root gives a null
// Root with no error text. In every case the file keeps its bytes.
TEST(ParamStore, UnreadableFilesGiveNoRootAndAreNeverWritten) {
  const struct {
    const char* name;
    std::string content;
    const char* rootName;
    bool hasError;
  } cases[] = {
      {"malformed", "<Marvolen><a></Marvolen>", "Marvolen", true},
      {"empty file", "", "Marvolen", true},
      {"other root", "<Other><a>1</a></Other>", "Marvolen", false},
  };
  for (const auto& c : cases) {
    StoreFile f(c.content);
    cPARAMBASE2 store(f.path, c.rootName);
    EXPECT_FALSE(store.Root) << c.name;
    EXPECT_EQ(!store.ErrorText.empty(), c.hasError) << c.name << ": " << store.ErrorText;
    // Loading only reads: a refused file is never rewritten.
    EXPECT_EQ(ReadFileBytes(f.path), c.content) << c.name;
  }
  StoreFile f("<Other><a>1</a></Other>");
  // An empty root name accepts whatever root the file has, here Other.
  cPARAMBASE2 anyRoot(f.path, "");
  EXPECT_STREQ(anyRoot.Root.name(), "Other");
}

// Each write runs on a freshly parsed document, which is then serialized raw so that each
// expectation fits on one line.
TEST(ParamStore, WritesFollowTheNameAndTextRules) {
  const struct {
    const char* name;
    std::string before;
    std::function<void(pugi::xml_node)> write;
    std::string after;
  } cases[] = {
      {"every same-name element changes", "<M><EsPostUrl>a</EsPostUrl><X/><EsPostUrl>b</EsPostUrl></M>",
       [](pugi::xml_node r) { ParamWriteText(r, "EsPostUrl", "c"); },
       "<M><EsPostUrl>c</EsPostUrl><X/><EsPostUrl>c</EsPostUrl></M>"},
      {"a new element goes last", "<M><A>1</A></M>", [](pugi::xml_node r) { ParamWriteInt(r, "B", -7); },
       "<M><A>1</A><B>-7</B></M>"},
      {"a leading digit gets an underscore", "<M />", [](pugi::xml_node r) { ParamWriteBool(r, "1stKey", true); },
       "<M><_1stKey>1</_1stKey></M>"},
      {"an empty name writes nothing", "<M />", [](pugi::xml_node r) { ParamWriteText(r, "", "x"); }, "<M/>"},
      {"CDATA keeps its kind", "<M><S><![CDATA[old]]></S></M>",
       [](pugi::xml_node r) { ParamWriteText(r, "S", static_cast<const char*>("new")); },
       "<M><S><![CDATA[new]]></S></M>"},
      {"an empty element gains text", "<M><S /></M>", [](pugi::xml_node r) { ParamWriteBool(r, "S", false); },
       "<M><S>0</S></M>"},
      // An empty text is written as the file reads it back: an element
      // without text, so that saving what was read changes no byte.
      {"an empty text leaves an element empty", "<M><S>DEV2</S><T /></M>",
       [](pugi::xml_node r) {
         // S had text, T was already empty, and U did not exist. After writing empty text, all
         // three are empty elements, and U is added at the end.
         ParamWriteText(r, "S", "");
         ParamWriteText(r, "T", "");
         ParamWriteText(r, "U", "");
       },
       "<M><S/><T/><U/></M>"},
  };
  // Every case gets its own document, so no write leaks into the next case.
  for (const auto& c : cases) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.before.c_str()));
    c.write(doc.first_child());
    std::string out;
    // A minimal pugi::xml_writer that appends each chunk pugixml emits to out.
    struct : pugi::xml_writer {
      std::string* s;
      void write(const void* d, size_t n) override { s->append(static_cast<const char*>(d), n); }
    } w;
    w.s = &out;
    // format_raw drops indentation and newlines, and format_no_declaration leaves out the <?xml?>
    // line, so out holds only the elements.
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(out, c.after) << c.name;
  }
}

// Reads return the first element of a name, convert UTF-8 to code page 1253, and parse bools and
// ints strictly.
TEST(ParamStore, ReadsTakeTheFirstElementAndConvertToGreek) {
  // The G element holds Greek in UTF-8 plus one CJK character that code page 1253 cannot hold.
  StoreFile f(
      "<Marvolen><T>first</T><T>second</T><_1stKey>x</_1stKey>"
      "<G>\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xE4\xB8\xAD</G>"  // "Αθήνα 中"
      "<B1>1</B1><B2>-1</B2><B3>0</B3><B4>true</B4><B5> 1</B5><N>12x</N><S><a/></S></Marvolen>");
  cPARAMBASE2 store(f.path, "Marvolen");
  pugi::xml_node r = store.Root;
  EXPECT_EQ(ParamReadText(r, "T"), "first");
  EXPECT_EQ(ParamReadText(r, "1stKey"), "");
  // The Greek letters become their 1253 bytes; the CJK character has no 1253 form and reads as
  // '?'.
  EXPECT_EQ(ParamReadText(r, "G"), "\xC1\xE8\xDE\xED\xE1 ?");
  // As these cases show, "1" and "-1" read true and "0" reads false. "true" and " 1" with a
  // leading space also read false, as does a missing element.
  const std::pair<const char*, bool> bools[] = {{"B1", true},  {"B2", true},  {"B3", false},
                                                {"B4", false}, {"B5", false}, {"missing", false}};
  for (const auto& [name, value] : bools) EXPECT_EQ(ParamReadBool(r, name), value) << name;
  EXPECT_EQ(ParamReadInt(r, "B2"), -1);
  // "12x" reads as 0, not 12: trailing text makes the whole value unreadable as a number.
  EXPECT_EQ(ParamReadInt(r, "N"), 0);
  // A value node is an element with no child elements. A null node from a missing name also
  // counts; S, which has a child element, and the root do not.
  EXPECT_TRUE(ParamIsValueNode(r.child("T")));
  EXPECT_TRUE(ParamIsValueNode(r.child("missing")));
  EXPECT_FALSE(ParamIsValueNode(r.child("S")));
  EXPECT_FALSE(ParamIsValueNode(r));

  // Written Greek is UTF-8 in the file and reads back unchanged.
  ParamWriteText(r, "City", "\xC1\xE8\xDE\xED\xE1");
  ASSERT_TRUE(ParamSave(store, f.path, false));
  EXPECT_NE(ReadFileBytes(f.path).find("<City>\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1</City>"), std::string::npos);
  cPARAMBASE2 again(f.path, "Marvolen");
  EXPECT_EQ(ParamReadText(again.Root, "City"), "\xC1\xE8\xDE\xED\xE1");
}

// A list is the children of a section path. Each child with a key element adds key -> val; later
// duplicates of a key are ignored, and children without a key are skipped.
TEST(ParamStore, ListsKeepTheFirstValueOfAKeyAndSkipItemsWithoutOne) {
  StoreFile f(
      "<Marvolen><Sec><Sub>"
      "<i><key>b</key><val>2</val></i><i><val>no key</val></i><x><key>a</key></x>"
      "<i><key>b</key><val>3</val></i><i><key>B</key><val>x</val></i>"
      "</Sub></Sec></Marvolen>");
  cPARAMBASE2 store(f.path, "Marvolen");
  // Both separators must name the same section.
  for (const char* path : {"Sec\\Sub", "Sec/Sub"}) {
    ParamTextMap texts;
    ParamReadTextMap(store, path, texts);
    // "b" keeps 2, the first one seen, not 3. The x child counts because it has a key, and its
    // missing val gives "". "B" and "b" are separate keys, so keys match case-sensitively.
    EXPECT_EQ(texts, (ParamTextMap{{"B", "x"}, {"a", ""}, {"b", "2"}})) << path;
    ParamIntMap ints;
    ParamReadIntMap(store, path, ints);
    // In the int map, "x" and a missing val both read as 0.
    EXPECT_EQ(ints, (ParamIntMap{{"B", 0}, {"a", 0}, {"b", 2}})) << path;
  }
  // The map starts with an entry that no section holds, to show that reads which find nothing add
  // nothing and clear nothing.
  ParamTextMap kept{{"z", "1"}};
  // A missing section at either level, a doubled separator and an empty path all find no section.
  for (const char* path : {"Missing\\Sub", "Sec\\Missing", "Sec//Sub", ""}) {
    ParamReadTextMap(store, path, kept);
    EXPECT_EQ(kept, (ParamTextMap{{"z", "1"}})) << path;
  }
}

// The next backup number is one more than the highest number among files named marvolenN.xml.
// Names compare without regard to case; other names, non-numeric suffixes and folders are ignored.
TEST(ParamSave, TheOldFileGoesToTheNextNumberedBackup) {
  TempDir dir;
  const std::string old = "<?xml version=\"1.0\"?>\n<Marvolen>\n\t<A>old</A>\n</Marvolen>\n";
  WriteFileBytes(dir / "marvolen.xml", old);
  WriteFileBytes(dir / "marvolen1.xml", "one");
  WriteFileBytes(dir / "MARVOLEN7.XML", "seven");
  WriteFileBytes(dir / "marvolenui.xml", "ui");
  WriteFileBytes(dir / "other12.xml", "not ours");
  // A folder with a backup's name is not counted; if it were, the next number would be 21, not 8.
  CreateDirectoryW(AnsiToWide(dir / "marvolen20.xml").c_str(), nullptr);  // a folder counts not
  cPARAMBASE2 store(dir / "marvolen.xml", "Marvolen");
  ParamWriteText(store.Root, "A", "new");
  ASSERT_TRUE(ParamSave(store, dir / "marvolen.xml", true));
  // The highest counted number is 7, from MARVOLEN7.XML, so the old file goes to 8.
  EXPECT_EQ(ReadFileBytes(dir / "marvolen8.xml"), old);
  EXPECT_NE(ReadFileBytes(dir / "marvolen.xml").find("<A>new</A>"), std::string::npos);
  ASSERT_TRUE(ParamSave(store, dir / "marvolen.xml", true));
  EXPECT_TRUE(PathExists(dir / "marvolen9.xml"));
  // Seven files: the five written at the start plus backups 8 and 9. The folder is not among the
  // files ListFiles returns, and no temporary file is left.
  EXPECT_EQ(ListFiles(dir.path()).size(), 7u);  // two backups more, no leftovers
}

// Three ways the target can refuse a save. Each must leave the original exactly as it was, with no
// .tmp file left behind.
TEST(ParamSave, AFailedSaveLeavesTheOriginalByteForByte) {
  const std::string original = "<?xml version=\"1.0\"?>\n<Marvolen>\n\t<A>kept</A>\n</Marvolen>\n";
  struct Case {
    const char* name;
    std::function<AnsiString(TempDir&)> prepare;  // returns the path to save to
    std::function<void()> release;
    const char* error;  // what ErrorText begins with, before the path
  };
  // Shared by reference between each case's prepare and release, so the handle opened in prepare
  // can be closed after the save is tried.
  HANDLE locked = INVALID_HANDLE_VALUE;
  const Case cases[] = {
      {"read-only target",
       [&](TempDir& d) {
         WriteFileBytes(d / "marvolen.xml", original);
         // A read-only target: the backup can still be read from it, but it cannot be replaced.
         SetFileAttributesW(AnsiToWide(d / "marvolen.xml").c_str(), FILE_ATTRIBUTE_READONLY);
         return d / "marvolen.xml";
       },
       [] {}, "Could not save file "},
      {"open for reading by another program",  // the backup can be read, the swap cannot be done
       [&](TempDir& d) {
         WriteFileBytes(d / "marvolen.xml", original);
         // Sharing only reads lets the backup copy read the file, but blocks the replace; the
         // error then names the save itself.
         locked = CreateFileW(AnsiToWide(d / "marvolen.xml").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
         return d / "marvolen.xml";
       },
       [&] {
         CloseHandle(locked);
         locked = INVALID_HANDLE_VALUE;
       },
       "Could not save file "},
      {"locked by another handle",
       [&](TempDir& d) {
         WriteFileBytes(d / "marvolen.xml", original);
         // Share mode 0 blocks even reading, so the backup copy fails first and the error names
         // the backup instead.
         locked =
             CreateFileW(AnsiToWide(d / "marvolen.xml").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         return d / "marvolen.xml";
       },
       [&] {
         CloseHandle(locked);
         locked = INVALID_HANDLE_VALUE;
       },
       "Could not make a numbered backup of "},  // not even readable: no backup, so no save
  };
  for (const auto& c : cases) {
    TempDir dir;
    AnsiString target = c.prepare(dir);
    // Built from an empty path, so the document saved is independent of the file being targeted.
    cPARAMBASE2 store("", "Marvolen");
    ParamWriteText(store.Root, "A", "replaced");
    EXPECT_FALSE(ParamSave(store, target, true)) << c.name;
    // rfind with position 0 only matches at the start, so this checks that ErrorText begins with
    // the message followed by the target path.
    EXPECT_EQ(store.ErrorText.rfind(c.error + target, 0), 0u) << c.name << ": " << store.ErrorText;
    if (AnsiString(c.error) == "Could not save file ") {
      // For a failed replace, nothing follows the path in ErrorText.
      EXPECT_EQ(store.ErrorText, c.error + target) << c.name;
    }
    // The handle must be closed and the read-only flag cleared before the file is read back and
    // the folder is cleaned up.
    c.release();
    SetFileAttributesW(AnsiToWide(dir / "marvolen.xml").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileBytes(dir / "marvolen.xml"), original) << c.name;
    // No .tmp file may be left behind, whatever the failure.
    for (const auto& f : ListFiles(dir.path())) EXPECT_EQ(f.find(".tmp"), AnsiString::npos) << c.name << ": " << f;
  }
}

// The save keeps the hidden and system attributes of the file it replaces. It also removes old
// temporary files that its own naming marks as left by an earlier save, and leaves other programs'
// files alone.
TEST(ParamSave, TheFileKeepsItsAttributesAndLeftoversOfDeadSavesGo) {
  TempDir dir;
  const AnsiString path = dir / "marvolen.xml";
  WriteFileBytes(path, "<?xml version=\"1.0\"?>\n<Marvolen>\n\t<A>old</A>\n</Marvolen>\n");
  ASSERT_TRUE(SetFileAttributesW(AnsiToWide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  // What a save killed half-way leaves: its new file and a backup copy without a number.
  WriteFileBytes(dir / "~rondex-new-1a2b-1.tmp", "<Marvolen>half");
  WriteFileBytes(dir / "~rondex-backup-c3d4-2.tmp", "<Marvolen>cut");
  // Two hours old, and held by no one, so nothing marks them as in use.
  AgeFile(dir / "~rondex-new-1a2b-1.tmp", 2);
  AgeFile(dir / "~rondex-backup-c3d4-2.tmp", 2);
  // Another program's temporary files, as old: not this tool's to delete.
  for (const char* foreign : {"mvx1A2B.tmp", "mvb9.tmp"}) {
    WriteFileBytes(dir / foreign, "another program's");
    AgeFile(dir / foreign, 2);
  }
  cPARAMBASE2 store(path, "Marvolen");
  ParamWriteText(store.Root, "A", "new");
  ASSERT_TRUE(ParamSave(store, path, true)) << store.ErrorText;
  const DWORD attributes = GetFileAttributesW(AnsiToWide(path).c_str());
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
      << std::hex << attributes;
  EXPECT_NE(ReadFileBytes(path).find("<A>new</A>"), std::string::npos);
  std::vector<AnsiString> files = ListFiles(dir.path());
  std::sort(files.begin(), files.end());
  // What should remain: the new file, its backup marvolen1.xml, and the two foreign files; both
  // ~rondex leftovers are gone.
  EXPECT_EQ(files, (std::vector<AnsiString>{"marvolen.xml", "marvolen1.xml", "mvb9.tmp", "mvx1A2B.tmp"}));
  EXPECT_EQ(ReadFileBytes(dir / "mvx1A2B.tmp"), "another program's");
}

TEST(ParamSave, ABackupCopyCutOffNeverCarriesANumber) {
  TempDir dir;
  const AnsiString path = dir / "marvolen.xml";
  // A 4000-character value makes the file long enough that the half-way cut falls inside its
  // content.
  const std::string old = "<?xml version=\"1.0\"?>\n<Marvolen>\n\t<A>" + std::string(4000, 'o') + "</A>\n</Marvolen>\n";
  WriteFileBytes(path, old);
  cPARAMBASE2 store(path, "Marvolen");
  ParamWriteText(store.Root, "A", "new");
  bool saved = true;
  {
    // The override swaps the copy call only until this block ends; the save after it relies on the
    // real copy being back.
    cSYSCALLSOVERRIDE disk;
    // The disk fills up half-way through the copy.
    disk.calls.saveFiles.copy = [](const wchar_t* from, const wchar_t* to, BOOL) {
      std::string bytes = ReadFileBytes(WideToAnsi(from));
      WriteFileBytes(WideToAnsi(to), bytes.substr(0, bytes.size() / 2));
      return FALSE;
    };
    saved = ParamSave(store, path, true);
  }
  // No backup, no save: the old file stays the only copy of itself.
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFileBytes(path), old);
  // The half-written backup is removed as well, so no number is left holding a cut copy.
  EXPECT_EQ(ListFiles(dir.path()), std::vector<AnsiString>{"marvolen.xml"});
  // The next backup is whole and takes the first number.
  ASSERT_TRUE(ParamSave(store, path, true));
  // Since the cut copy was removed, number 1 is still free, and the next backup takes it.
  EXPECT_EQ(ListFiles(dir.path()), (std::vector<AnsiString>{"marvolen.xml", "marvolen1.xml"}));
  EXPECT_EQ(ReadFileBytes(dir / "marvolen1.xml"), old);
}

// When the number a save found free is taken before its copy runs, the copy moves on to the next
// number, and the save still succeeds.
TEST(ParamSave, ABackupWhoseNumberAnotherSaverTookGoesToTheNextOne) {
  TempDir dir;
  const AnsiString path = dir / "marvolen.xml";
  const std::string old = "<?xml version=\"1.0\"?>\n<Marvolen>\n\t<A>old</A>\n</Marvolen>\n";
  WriteFileBytes(path, old);
  WriteFileBytes(dir / "marvolen3.xml", "three");
  cSYSCALLSOVERRIDE race;
  // The real copy is kept so the override can hand the actual work to it.
  const auto copy = race.calls.saveFiles.copy;
  // Another program saves the same file between this save's scan and its
  // copy, and so takes the number this save found free.
  bool otherSaved = false, otherRan = false;
  // The first copy call starts a complete save by another store; otherRan stops that nested save's
  // own copy from starting yet another.
  race.calls.saveFiles.copy = [&](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
    if (!otherRan) {
      otherRan = true;
      // The nested store scans marvolen3.xml too, so it takes number 4 for the old file and then
      // writes "other".
      cPARAMBASE2 other(path, "Marvolen");
      ParamWriteText(other.Root, "A", "other");
      otherSaved = ParamSave(other, path, true);
    }
    // The outer copy now targets 4, which is taken. As the expected files show, it lands at 5,
    // copying the file as it now is, with the other store's content.
    return copy(from, to, failIfExists);
  };
  cPARAMBASE2 store(path, "Marvolen");
  ParamWriteText(store.Root, "A", "mine");
  const bool saved = ParamSave(store, path, true);
  ASSERT_TRUE(otherSaved);
  ASSERT_TRUE(saved) << store.ErrorText;
  // Two saves, two backups: the old file, then the other program's content.
  EXPECT_EQ(ListFiles(dir.path()),
            (std::vector<AnsiString>{"marvolen.xml", "marvolen3.xml", "marvolen4.xml", "marvolen5.xml"}));
  EXPECT_EQ(ReadFileBytes(dir / "marvolen4.xml"), old);
  EXPECT_NE(ReadFileBytes(dir / "marvolen5.xml").find("<A>other</A>"), std::string::npos);
  // The outer save still replaces the file last, so its own value is the one that stays.
  EXPECT_NE(ReadFileBytes(path).find("<A>mine</A>"), std::string::npos);
}

// When no numbered backup can be made, the save stops, and ErrorText gives the reason on one line.
TEST(ParamSave, NoSaveWithoutItsNumberedBackup) {
  const std::string original = "<?xml version=\"1.0\"?>\n<Marvolen>\n\t<A>kept</A>\n</Marvolen>\n";
  struct Case {
    const char* name;
    std::function<void(TempDir&)> prepare;
    std::function<BOOL(const wchar_t* from, const wchar_t* to, BOOL failIfExists)> copier;
    const char* reason;  // a part of ErrorText
  };
  // The unmodified copy call, taken before any override, so the copiers below can hand work to it.
  const auto copy = SysCalls().saveFiles.copy;
  const Case cases[] = {
      {"no number left", [](TempDir& d) { WriteFileBytes(d / "marvolen2147483646.xml", "last"); },
       [&](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
         // Another saver takes the last number meanwhile.
         const std::wstring partial = to;
         // Cuts the target name at its last backslash to get the folder, then writes the name one
         // above the last number there before copying.
         WriteFileBytes(WideToAnsi(partial.substr(0, partial.find_last_of(L'\\'))) + "\\marvolen2147483647.xml", "x");
         return copy(from, to, failIfExists);
       },
       "no backup number is left after 2147483647"},
      {"the copy fails",  // the disk is full, say
       [](TempDir&) {},
       [](const wchar_t*, const wchar_t*, BOOL) {
         // Sets a system error code before failing, the way a full disk would report it.
         SetLastError(ERROR_DISK_FULL);
         return FALSE;
       },
       "the copy failed"},
      {"every number taken meanwhile",  // other savers took every number after the scan
       [](TempDir&) {},
       [&](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
         const std::wstring partial = to;
         const AnsiString folder = WideToAnsi(partial.substr(0, partial.find_last_of(L'\\')));
         // Runs after the scan and fills every number from 1 to 1000 before each copy. The error
         // text names 1000 as the limit up to which numbers were tried.
         for (int n = 1; n <= 1000; ++n) WriteFileBytes(folder + "\\marvolen" + std::to_string(n) + ".xml", "x");
         return copy(from, to, failIfExists);
       },
       "every backup number up to 1000 was taken"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const AnsiString path = dir / "marvolen.xml";
    WriteFileBytes(path, original);
    c.prepare(dir);
    cPARAMBASE2 store(path, "Marvolen");
    ParamWriteText(store.Root, "A", "replaced");
    bool saved = true;
    {
      // The copier is swapped only for this one save.
      cSYSCALLSOVERRIDE disk;
      disk.calls.saveFiles.copy = c.copier;
      saved = ParamSave(store, path, true);
    }
    EXPECT_FALSE(saved) << c.name;
    EXPECT_EQ(ReadFileBytes(path), original) << c.name;
    // The message starts with the backup wording and the path, then gives the reason in
    // parentheses, says the file was not saved, and stays on a single line.
    EXPECT_EQ(store.ErrorText.rfind("Could not make a numbered backup of " + path + " (", 0), 0u)
        << c.name << ": " << store.ErrorText;
    EXPECT_NE(store.ErrorText.find(c.reason), AnsiString::npos) << c.name << ": " << store.ErrorText;
    EXPECT_NE(store.ErrorText.find("; the file was not saved"), AnsiString::npos) << c.name;
    EXPECT_EQ(store.ErrorText.find('\n'), AnsiString::npos) << c.name;
    for (const auto& f : ListFiles(dir.path())) EXPECT_EQ(f.find(".tmp"), AnsiString::npos) << c.name << ": " << f;
  }
}

// A leftover temporary file is removed only when it is old and no process has it open; a fresh one
// may belong to a save that is still running.
TEST(ParamSave, TakesAwayOnlyTemporaryFilesNoLivingSaveCanStillUse) {
  struct Case {
    const char* name;
    int hoursOld;
    // When true, the leftover is opened for writing without sharing, as a save in progress would
    // hold it.
    bool held;  // open in a save that is writing it
    bool removed;
  };
  const Case cases[] = {
      {"a dead save's", 2, false, true},
      {"a living save's, open", 2, true, false},
      {"a living save's, let go for a moment", 0, false, false},
  };
  for (const Case& c : cases) {
    // Both kinds of leftover a save can leave behind, new and backup, go through the same rule.
    for (const char* leftover : {"~rondex-new-1a2b-1.tmp", "~rondex-backup-1a2b-2.tmp"}) {
      TempDir dir;
      const AnsiString path = dir / "marvolen.xml";
      WriteFileBytes(path, "<Marvolen/>");
      WriteFileBytes(dir / leftover, "<Marvolen>half");
      // The case with an age of 0 stamps the file as just written, so age alone keeps it.
      AgeFile(dir / leftover, c.hoursOld);
      // Share mode 0 makes the file impossible to delete while this handle is open.
      HANDLE h =
          c.held ? CreateFileW(AnsiToWide(dir / leftover).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                 : INVALID_HANDLE_VALUE;
      cPARAMBASE2 store(path, "Marvolen");
      const bool saved = ParamSave(store, path, true);
      // The handle is closed only after the save, so the save sees it held.
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      EXPECT_TRUE(saved) << c.name << ", " << leftover << ": " << store.ErrorText;
      // Only the dead save's leftovers (old and not held) are removed; the save succeeds in every
      // case.
      EXPECT_EQ(PathExists(dir / leftover), !c.removed) << c.name << ", " << leftover;
    }
  }
}

namespace {

// A document of the given depth: the root and one element in each level below.
std::string Nested(int levels) {
  // levels counts the root, so Nested(3) is "<Marvolen><a><a></a></a></Marvolen>".
  std::string open = "<Marvolen>", close = "</Marvolen>";
  for (int i = 1; i < levels; ++i) open += "<a>", close = "</a>" + close;
  return open + close;
}

}  // namespace

// Per this case's own comment, each level costs a tab on every line below it when saved. So a
// document too deep is refused at load, and a save of it writes nothing.
TEST(ParamStore, ADocumentNestedBeyondTheBoundIsNeitherLoadedNorSaved) {
  // Saved, each level costs a tab on every line below it: 10,000 levels
  // of 70 KB would become 100 MB.
  for (int levels : {kParamMaxDepth + 1, 10000}) {
    StoreFile file(Nested(levels));
    cPARAMBASE2 store(file.path, "Marvolen");
    EXPECT_FALSE(store.Root) << levels;
    EXPECT_EQ(store.ErrorText, "The document nests deeper than 64 levels") << levels;
    // A program that saves anyway writes nothing.
    EXPECT_FALSE(ParamSave(store, file.path, true)) << levels;
    EXPECT_EQ(store.ErrorText, "Could not save file " + file.path + ": The document nests deeper than 64 levels");
    EXPECT_EQ(ReadFileBytes(file.path), Nested(levels)) << levels;
    EXPECT_EQ(ListFiles(file.dir.path()), std::vector<AnsiString>{"marvolen.xml"}) << levels;
  }
  // One built in memory too deep is refused as well; one at the bound loads and saves.
  StoreFile file(Nested(kParamMaxDepth));
  cPARAMBASE2 store(file.path, "Marvolen");
  ASSERT_TRUE(store.Root) << store.ErrorText;
  pugi::xml_node deepest = store.Root;
  while (deepest.first_child()) deepest = deepest.first_child();
  EXPECT_TRUE(ParamSave(store, file.path, true)) << store.ErrorText;
  // A child under the deepest element makes one level too many, so this save must be refused and
  // the file must not gain <b>.
  ParamWriteText(deepest, "b", "1");
  EXPECT_FALSE(ParamSave(store, file.path, true));
  EXPECT_EQ(store.ErrorText, "Could not save file " + file.path + ": The document nests deeper than 64 levels");
  EXPECT_EQ(ReadFileBytes(file.path).find("<b>"), std::string::npos);
}

TEST(MsSaver, WritesWhatTheFileGetsAndSwallowsStreamErrors) {
  cPARAMBASE2 store("", "Marvolen");
  ParamWriteText(store.Root, "A", "1");
  // Built in memory, so the declaration names UTF-8.
  EXPECT_EQ(Saved(store.Document), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Marvolen>\n\t<A>1</A>\n</Marvolen>\n");
  // A stream whose every write throws, as a full disk would.
  struct Failing : TStream {
    void WriteBuffer(const void*, size_t) override { throw EStreamError("disk full"); }
  } failing;
  cXML_MS_SAVER saver(failing);
  // Save must catch the stream's exception and report it only through success().
  EXPECT_NO_THROW(cXML_MS_SAVER::Save(store.Document, saver));
  EXPECT_FALSE(saver.success());
}

// A bound store fills in FirstTempDir and ClientSaveDir from the environment when the file lacks
// them, and keeps any value the file already has.
TEST(BoundStore, AddsTheTwoWorkingFoldersWhenMissing) {
  InstalledStore installed(nullptr);
  const AnsiString& install = installed.install;
  auto& env = installed.env;
  // A path in Greek, given in code page 1253 bytes, to check that it is converted when saved.
  env->FirstTempDir = "c:\\\xD0\xF1\xEF\xF3\xF9\xF1\xE9\xED\xDC";  // "Προσωρινά"
  {
    // With no file yet, both folders come from env.
    cPARAM2 fresh(*env);  // no file yet
    ASSERT_TRUE(fresh.Root);
    EXPECT_EQ(ParamReadText(fresh.Root, "FirstTempDir"), env->FirstTempDir);
    EXPECT_EQ(ParamReadText(fresh.Root, "ClientSaveDir"), env->ClientSaveDir);
  }
  // The file has ClientSaveDir but no FirstTempDir.
  WriteFileBytes(install + "\\marvolen.xml", "<Marvolen><ClientSaveDir>d:\\data</ClientSaveDir><Z>1</Z></Marvolen>");
  cPARAM2 store(*env);
  ASSERT_TRUE(store.Root);
  // The file's value wins over env's.
  EXPECT_EQ(ParamReadText(store.Root, "ClientSaveDir"), "d:\\data");
  // The missing folder is added after every existing element.
  EXPECT_STREQ(store.Root.last_child().name(), "FirstTempDir");
  ASSERT_TRUE(ParamSave(store, env->ParamFile, true));
  // Saved as UTF-8: the Greek letters appear in their UTF-8 form, not as 1253 bytes.
  EXPECT_NE(ReadFileBytes(env->ParamFile).find("<FirstTempDir>c:\\\xCE\xA0\xCF\x81"), std::string::npos);
}

// Names beside the file that only look like its backups: the numbering reads
// a name as C's atol does, but a number no save gives (past 2147483646) is
// passed over, so it neither stops every later save nor wraps the next number.
TEST(ParamSave, StrayNamesNeitherStopNorBendTheNumbering) {
  // Worked cases: 2147483647 and 99999999999 are past 2147483646, so they are skipped. -4 is not a
  // number a save gives. " 5" reads as 5, as atol skips spaces. 0007 reads as 7, so 7 + 1 gives 8.
  const struct {
    std::vector<const char*> beside;
    const char* next;    // the backup the save makes
    const char* newest;  // what RESTORE takes by default, by its own name
  } cases[] = {
      {{"marvolen2147483647.xml"}, "marvolen1.xml", "marvolen1.xml"},
      {{"marvolen99999999999.xml", "marvolen3.xml"}, "marvolen4.xml", "marvolen4.xml"},
      {{"marvolen18446744073709551617.xml", "marvolen-4.xml"}, "marvolen1.xml", "marvolen1.xml"},
      {{"marvolen 5.xml"}, "marvolen6.xml", "marvolen6.xml"},
      {{"marvolen0007.xml", "marvolen2.xml"}, "marvolen8.xml", "marvolen8.xml"},
      {{"marvolen2147483645.xml"}, "marvolen2147483646.xml", "marvolen2147483646.xml"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const AnsiString path = dir / "marvolen.xml";
    WriteFileBytes(path, "<Marvolen><A>old</A></Marvolen>");
    for (const char* name : c.beside) WriteFileBytes(dir / name, "<Marvolen/>");
    cPARAMBASE2 store(path, "Marvolen");
    ParamWriteText(store.Root, "A", "new");
    // Each save must still succeed, whatever stray names stand beside the file.
    ASSERT_TRUE(ParamSave(store, path, true)) << c.next << ": " << store.ErrorText;
    EXPECT_EQ(ReadFileBytes(dir / c.next), "<Marvolen><A>old</A></Marvolen>") << c.next;
    // The newest backup is the one this save just made, found by the same numbering.
    EXPECT_EQ(ExtractFileName(ParamNewestBackupPath(path)), c.newest) << c.next;
  }
  // Of names with one number, the one a save gives; otherwise the other as it is spelt.
  TempDir dir;
  const AnsiString path = dir / "marvolen.xml";
  WriteFileBytes(path, "<Marvolen/>");
  WriteFileBytes(dir / "marvolen0007.xml", "<Marvolen/>");
  WriteFileBytes(dir / "marvolen3.xml", "<Marvolen/>");
  // 0007 reads as 7, above 3, so it is newest while it is the only 7.
  EXPECT_EQ(ExtractFileName(ParamNewestBackupPath(path)), "marvolen0007.xml");
  WriteFileBytes(dir / "marvolen7.xml", "<Marvolen/>");
  // Once marvolen7.xml exists, two names read as 7; the one spelt as a save spells it wins.
  EXPECT_EQ(ExtractFileName(ParamNewestBackupPath(path)), "marvolen7.xml");
  // A folder that does not exist has no backups and gives an empty path.
  EXPECT_EQ(ParamNewestBackupPath(dir / "none\\marvolen.xml"), "");
}

// A parameter file that is a link (under Wine a Unix link, which Windows
// shows as no link at all): the save never replaces or moves what it leads
// to. A link on the file's folder is followed as for any file in it.
TEST(ParamSave, AFileThatIsALinkIsNotSavedThroughIt) {
  // Saving onto a path that is a link is refused, and the file the link leads to stays as it was;
  // a link on the folder is followed.
  TempDir dir, elsewhere;
  const std::string victim = "[boot loader]\r\ntimeout=30\r\n";
  WriteFileBytes(elsewhere / "system.ini", victim);
  const AnsiString path = dir / "marvolen.xml";
  // The parameter path is a link that leads to a file elsewhere.
  ASSERT_TRUE(MakeUnixLink(elsewhere / "system.ini", path));
  // Loaded from a missing file, so the store holds a fresh Marvolen document to save over the
  // link.
  cPARAMBASE2 store(dir / "missing.xml", "Marvolen");
  ParamWriteText(store.Root, "A", "1");
  // The error names the link's target and says nothing was changed.
  EXPECT_FALSE(ParamSave(store, path, true));
  EXPECT_NE(store.ErrorText.find("Could not save file " + path + ": it is a link to "), AnsiString::npos)
      << store.ErrorText;
  EXPECT_NE(store.ErrorText.find("system.ini; nothing was changed"), AnsiString::npos) << store.ErrorText;
  EXPECT_EQ(ReadFileBytes(elsewhere / "system.ini"), victim);
  // Nothing was written in the target's folder either: no backup and no temporary file.
  EXPECT_EQ(ListFiles(elsewhere.path()), std::vector<AnsiString>{"system.ini"});
  RemoveUnixLink(path);
  // Once the link is gone, dir is empty: the save left nothing beside the link.
  EXPECT_TRUE(ListFiles(dir.path()).empty());

  // The install folder itself a link: saved in the folder it leads to, with its backup.
  WriteFileBytes(elsewhere / "marvolen.xml", "<Marvolen><A>0</A></Marvolen>");
  const AnsiString linked = dir / "install";
  // This time the folder itself is a link, and the file inside it is a real file.
  ASSERT_TRUE(MakeUnixLink(elsewhere.path(), linked));
  cPARAMBASE2 through(linked + "\\marvolen.xml", "Marvolen");
  ParamWriteText(through.Root, "A", "1");
  EXPECT_TRUE(ParamSave(through, linked + "\\marvolen.xml", true)) << through.ErrorText;
  EXPECT_NE(ReadFileBytes(elsewhere / "marvolen.xml").find("<A>1</A>"), std::string::npos);
  // The backup goes to the folder the link leads to, next to the real file.
  EXPECT_EQ(ReadFileBytes(elsewhere / "marvolen1.xml"), "<Marvolen><A>0</A></Marvolen>");
  RemoveUnixLink(linked);
}
