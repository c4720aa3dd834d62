// Unpacking PHP and checking it, with the PHP folders pointed at the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>

#include "app/form2.h"
#include "platform/system_calls.h"
#include "support/files/file_utils.h"
#include "support/archive/sha256.h"
#include "support/security/admin_only_acl.h"
#include "tests/common/env_fixture.h"
#include "tests/common/zip_builder.h"
#include "tests/common/zip_damage.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// The php double's answer to -v; CheckPhp8 shows it whole after "PHP seems to be ok:" and two line
// breaks.
const char* kBanner =
    "PHP 8.2.12 (cli) (built: Oct 24 2023 21:15:15) (NTS Visual C++ 2019 x64)\n"
    "Copyright (c) The PHP Group\nZend Engine v4.2.12, Copyright (c) Zend Technologies\n";

// Each instance points PhpBase and PhpFolder into its own root, so installs and checks write
// nothing outside it. Texts that name c:\php8 are fixed and do not follow PhpFolder.
struct Php {
  EnvMachine m;
  std::unique_ptr<cENVIRON> env = m.make();
  TForm2 form;
  AnsiString base = m.root / "drive";
  Php() {
    CreateDirectoryW(AnsiToWide(base).c_str(), nullptr);
    MessageBoxRecorder quiet;
    form.Create();
    // PhpBase keeps its trailing backslash, and it shows up that way in texts such as "Would
    // unpack ... into" and "Not enough free space on".
    form.PhpBase = base + "\\";
    form.PhpFolder = base + "\\php8";
    // By default the check runs the php double beside the test program, so CheckPhp8 can be tested
    // with nothing installed.
    form.PhpCheckCommand = {ExeDir() + "\\php.exe", {"-v"}};
  }
  std::vector<AnsiString> install(const AnsiString& archive) {
    form.Edit1.SetText(archive);
    form.Fields = form.FieldsOfWindow();
    MessageBoxRecorder boxes;
    form.InstallPhp8();
    return boxes.texts();
  }
  // A runtime in PhpFolder: the php double as the php.exe the check runs.
  void makeRuntime() {
    // A failed ASSERT in this void member ends only this call; the calling test goes on, already
    // failed.
    ASSERT_TRUE(CreateDirectoryW(AnsiToWide(form.PhpFolder).c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(AnsiToWide(ExeDir() + "\\php.exe").c_str(), AnsiToWide(form.PhpFolder + "\\php.exe").c_str(),
                          FALSE));
    // From here on the check runs the copy in PhpFolder, so the folder's own checks apply to it.
    form.PhpCheckCommand = {form.PhpFolder + "\\php.exe", {"-v"}};
  }
  // Whether the unpacking left anything of its staging: the container the
  // tool keeps for it beside the runtime stays, empty.
  bool stagingLeft() const {
    WIN32_FIND_DATAW found;
    // A missing container means nothing was left.
    const HANDLE h = FindFirstFileW(AnsiToWide(base + "\\~php8.rondex-unpack\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool any = false;
    // The do-while also tests the first entry that FindFirstFileW returned. Since . and .. are
    // skipped, an empty container counts as nothing left.
    do any = any || (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0);
    while (FindNextFileW(h, &found));
    FindClose(h);
    return any;
  }
  std::vector<AnsiString> check() {
    MessageBoxRecorder boxes;
    form.CheckPhp8();
    return boxes.texts();
  }
};

}  // namespace

TEST(InstallPhp8, UnpacksUnderTheBaseFolderOnceAndSkipsEmptyItems) {
  Php p;
  const AnsiString archive = p.m.root / "php8x64.zip";
  // A folder entry, a 70000-byte file and an empty file; the empty item is skipped, so no
  // empty.ini is made.
  ASSERT_TRUE(BuildZip(archive, {{"php8/", ""},
                                 {"php8/php.exe", "MZ fake"},
                                 {"php8/ext/php_curl.dll", std::string(70000, 'c')},
                                 {"php8/empty.ini", ""}}));
  // The path is trimmed before the archive is opened.
  EXPECT_EQ(p.install("  " + archive + " "), std::vector<AnsiString>{"PHP8 installation job finished!"});
  EXPECT_EQ(ReadFileBytes(p.base + "\\php8\\php.exe"), "MZ fake");
  EXPECT_EQ(ReadFileBytes(p.base + "\\php8\\ext\\php_curl.dll").size(), 70000u);
  EXPECT_FALSE(PathExists(p.base + "\\php8\\empty.ini"));
  // A second press finds the folder and stops.
  EXPECT_EQ(p.install(archive), std::vector<AnsiString>{"Dir. c:\\php8 already exists!"});

  Php top;
  const AnsiString flat = top.m.root / "flat.zip";
  // An archive without a php8 folder unpacks straight into PhpBase and makes no php8 folder.
  ASSERT_TRUE(BuildZip(flat, {{"php.exe", "x"}}));
  EXPECT_EQ(top.install(flat), std::vector<AnsiString>{"PHP8 installation job finished!"});
  EXPECT_TRUE(PathExists(top.base + "\\php.exe"));
  EXPECT_FALSE(PathExists(top.base + "\\php8"));
}

TEST(InstallPhp8, FailuresAreNamedAndTheClosingMessageFollowsItemFailures) {
  Php p;
  // An empty path gives the same text with nothing after "open ".
  EXPECT_EQ(p.install(""), std::vector<AnsiString>{"TForm2::InstallPhp8: Could not open "});
  EXPECT_EQ(p.install("E:\\bodata\\paketo\\missing.zip"),
            std::vector<AnsiString>{"TForm2::InstallPhp8: Could not open E:\\bodata\\paketo\\missing.zip"});
  WriteFileBytes(p.m.root / "text.zip", "no zip");
  // A file that is no zip cannot be opened and is reported like a missing one.
  EXPECT_EQ(p.install(p.m.root / "text.zip"),
            std::vector<AnsiString>{"TForm2::InstallPhp8: Could not open " + (p.m.root / "text.zip")});

  const AnsiString nothing = p.m.root / "nothing.zip";
  // The one item, "../..", cannot be written. It is named with its index, 0, and the closing
  // message still follows because the failure belongs to an item.
  ASSERT_TRUE(BuildZip(nothing, {{"../..", "x"}}));
  EXPECT_EQ(p.install(nothing),
            (std::vector<AnsiString>{"TForm2::InstallPhp8: Item 0 ZIP error for ../..: Couldn't create/open file",
                                     "PHP8 installation job finished!"}));

  // No folder to unpack under: the step ends without its closing message.
  p.form.PhpBase = p.m.root / "no drive\\";
  EXPECT_EQ(p.install(p.m.root / "nothing.zip"),
            std::vector<AnsiString>{"TForm2::InstallPhp8: ZIP error: Couldn't create/open file"});
}

namespace {
// An archive of stored items whose given item's data no longer matches its checksum.
void DamageItemData(const AnsiString& archive, const std::string& data) {
  // Looks for the item's data as it stands in the file, so it works only for stored items.
  // Flipping bit 0x20 of the first byte keeps the length but no longer matches the recorded CRC.
  std::string bytes = ReadFileBytes(archive);
  size_t at = bytes.find(data);
  ASSERT_NE(at, std::string::npos);
  bytes[at] ^= 0x20;
  WriteFileBytes(archive, bytes);
}
// An archive whose central directory entry of the second item is damaged.
void DamageSecondDirectoryEntry(const AnsiString& archive) {
  std::string bytes = ReadFileBytes(archive);
  // PK\x01\x02 begins each central directory entry. Overwriting the third byte of the second entry
  // breaks its signature and leaves the first one whole.
  size_t first = bytes.find("PK\x01\x02");
  size_t second = bytes.find("PK\x01\x02", first + 4);
  ASSERT_NE(second, std::string::npos);
  bytes[second + 2] = 0x07;
  WriteFileBytes(archive, bytes);
}
}  // namespace

TEST(InstallPhp8, AFailedUnpackLeavesNoPhpFolderAndTheNextPressInstalls) {
  Php p;
  const std::string good = std::string(3000, 'g');
  const AnsiString damaged = p.m.root / "damaged.zip";
  // The items are stored (the false flag), so DamageItemData finds php_curl.dll's data verbatim.
  ASSERT_TRUE(BuildZip(
      damaged,
      {{"php8/php.exe", "MZ fake", false}, {"php8/ext/php_curl.dll", good, false}, {"php8/php.ini", "ini", false}}));
  DamageItemData(damaged, good);
  const AnsiString broken = p.m.root / "broken-directory.zip";
  ASSERT_TRUE(BuildZip(broken, {{"php8/php.exe", "MZ fake"}, {"php8/php.ini", "ini"}}));
  DamageSecondDirectoryEntry(broken);
  // The second item needs a folder where the first one wrote a file.
  const AnsiString clash = p.m.root / "clash.zip";
  // php8/php.exe is written as a file, and then php8/php.exe/b.txt needs it as a folder, so item 1
  // fails.
  ASSERT_TRUE(BuildZip(clash, {{"php8/php.exe", "MZ fake"}, {"php8/php.exe/b.txt", "b"}}));

  const std::vector<std::pair<AnsiString, AnsiString>> failures = {
      {damaged, "Item 1 ZIP error for php8/ext/php_curl.dll: Zipfile is corrupt or not a zipfile"},
      // A damaged directory is found before anything is unpacked.
      {broken, "ZIP error: Zipfile is corrupt or not a zipfile"},
      {clash, "Item 1 ZIP error for php8/php.exe/b.txt: Couldn't create/open file"},
  };
  for (const auto& [archive, failure] : failures) {
    std::vector<AnsiString> expected = {"TForm2::InstallPhp8: " + failure};
    // Only the damaged directory fails the archive as a whole, so it alone has no closing message.
    if (archive != broken) expected.push_back("PHP8 installation job finished!");
    EXPECT_EQ(p.install(archive), expected);
    // However an unpack fails, neither a php8 folder nor anything in the staging container
    // remains, so the next press is not stopped by "already exists".
    EXPECT_FALSE(PathExists(p.base + "\\php8")) << failure;
    EXPECT_EQ(ListFiles(p.base), std::vector<AnsiString>{}) << failure;
    EXPECT_FALSE(p.stagingLeft()) << failure;
  }
  // The next press finds no C:\php8 and installs from a good archive, clearing what a dead run left.
  const AnsiString leftover = p.base + "\\~php8.rondex-unpack\\1a2b-1\\php8";
  ASSERT_TRUE(ForceDirectories(leftover));
  WriteFileBytes(leftover + "\\stale.dll", "stale");
  const AnsiString ok = p.m.root / "php8x64.zip";
  // readme-php.txt lies outside php8 in the archive and lands directly in PhpBase.
  ASSERT_TRUE(BuildZip(ok, {{"php8/php.exe", "MZ fake"}, {"php8/ext/php_curl.dll", good}, {"readme-php.txt", "r"}}));
  EXPECT_EQ(p.install(ok), std::vector<AnsiString>{"PHP8 installation job finished!"});
  EXPECT_EQ(ReadFileBytes(p.base + "\\php8\\ext\\php_curl.dll"), good);
  EXPECT_EQ(ReadFileBytes(p.base + "\\readme-php.txt"), "r");
  EXPECT_FALSE(PathExists(p.base + "\\php8\\stale.dll"));
  EXPECT_FALSE(p.stagingLeft());
}

TEST(InstallPhp8, UnpacksOnlyTheArchiveItsChecksumVouchesFor) {
  Php p;
  const AnsiString archive = p.m.root / "php8x64.zip";
  // The checksum file is looked for beside the archive, under the archive's name plus .sha256.
  const AnsiString sums = archive + ".sha256";
  ASSERT_TRUE(BuildZip(archive, {{"php8/php.exe", "MZ fake"}, {"php8/php.ini", "ini"}}));
  std::string right;
  AnsiString error;
  ASSERT_TRUE(Sha256OfFile(AnsiToWide(archive), right, error)) << error;
  // A well-formed 64-digit hash that is not the archive's.
  const std::string wrong = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  const AnsiString finished = "PHP8 installation job finished!";
  const AnsiString refused = "TForm2::InstallPhp8: ";
  struct Case {
    const char* name;
    const char* file;  // the checksum file beside the archive; null for none
    std::string content;
    AnsiString given;  // /sha256:
    AnsiString shown;  // the one box
  };
  // A hash given with /sha256: is used instead of the file. The file's line may name the archive,
  // be in CertUtil's layout or be in capitals. In "404 Not Found" the 3 digits counted are those
  // of 404, the line's first field.
  const Case cases[] = {
      {"the right hash in the file", "", right + "  php8x64.zip\r\n", "", finished},
      {"the right hash as CertUtil writes it", "",
       "SHA256 hash of E:\\paketo\\php8x64.zip:\r\n" + right +
           "\r\nCertUtil: -hashfile command completed successfully.\r\n",
       "", finished},
      {"an uppercase hash", "", UpperAscii(right) + "\n", "", finished},
      {"the given hash over a wrong file", "", wrong + "  php8x64.zip\n", UpperAscii(right), finished},
      {"no checksum at all", nullptr, "", "", finished},
      {"a wrong hash", "", wrong + " *php8x64.zip\n", "",
       refused + "The archive's SHA-256 is " + right + ", but " + sums + " says " + wrong + "; nothing was unpacked"},
      {"a wrong given hash over the right file", "", right + "\n", wrong,
       refused + "The archive's SHA-256 is " + right + ", but the given checksum says " + wrong +
           "; nothing was unpacked"},
      {"garbage", "", "404 Not Found\n", "",
       refused + "Unreadable checksum file " + sums +
           ": its line \"404 Not Found\" is no checksum line: it has 3 hexadecimal digits where a SHA-256 has 64; "
           "nothing was unpacked"},
      {"an empty file", "", "", "",
       refused + "Unreadable checksum file " + sums + ": it is empty; nothing was unpacked"},
      {"a line naming another file", "", right + "  php7x64.zip\n", "",
       refused + "Unreadable checksum file " + sums +
           ": it is a checksum for another file: php7x64.zip; nothing was unpacked"},
  };
  for (const Case& c : cases) {
    // Each case starts without a checksum file, and a null file leaves it absent.
    DeleteFileW(AnsiToWide(sums).c_str());
    if (c.file) WriteFileBytes(sums, c.content);
    p.form.Edit1.SetText(archive);
    p.form.Fields = p.form.FieldsOfWindow();
    // Set after FieldsOfWindow, which would otherwise replace it, to give the hash the way
    // /sha256: does.
    p.form.Fields.Sha256 = c.given;
    MessageBoxRecorder boxes;
    p.form.InstallPhp8();
    EXPECT_EQ(boxes.texts(), std::vector<AnsiString>{c.shown}) << c.name;
    // Anything other than the finished text must leave no php8 folder behind.
    const bool installs = c.shown == finished;
    EXPECT_EQ(PathExists(p.base + "\\php8\\php.exe"), installs) << c.name;
    EXPECT_EQ(PathExists(p.base + "\\php8"), installs) << c.name;
    EXPECT_FALSE(p.stagingLeft()) << c.name;
    // The unattended report notes an archive nobody vouched for.
    EXPECT_EQ(p.form.PhpUnpackedUnchecked, c.file == nullptr) << c.name;
    // Removed so the next case is not stopped by an existing folder.
    RemoveTree(AnsiToWide(p.base + "\\php8"));
  }
}

TEST(CheckPhp8, ShowsTheBannerOrWhatWentWrong) {
  Php p;
  EXPECT_EQ(p.check(), std::vector<AnsiString>{AnsiString("PHP seems to be ok:\r\n\r\n") + kBanner});
  // RONDEX_FAKE_PHP picks the double's behaviour. With stderr its output arrives on standard
  // error, and the check shows it after "EXE error. ".
  SetEnvironmentVariableA("RONDEX_FAKE_PHP", "stderr");
  EXPECT_EQ(p.check(), std::vector<AnsiString>{
                           "EXE error. PHP Warning:  Module \"openssl\" is already loaded in Unknown on line 0\n"});
  // A runtime that dies at once, or says nothing, does not work.
  const AnsiString command = p.form.PhpCheckCommand.Line();
  SetEnvironmentVariableA("RONDEX_FAKE_PHP", "dead");
  // The exit code is shown in hexadecimal.
  EXPECT_EQ(p.check(), std::vector<AnsiString>{"TForm2::CheckPhp8: PHP does not work: '" + command +
                                               "' ended with exit code 0xC0000135"});
  SetEnvironmentVariableA("RONDEX_FAKE_PHP", "silent");
  // Ending without any output counts as a failure too.
  EXPECT_EQ(p.check(),
            std::vector<AnsiString>{"TForm2::CheckPhp8: PHP does not work: '" + command + "' printed no version"});
  SetEnvironmentVariableA("RONDEX_FAKE_PHP", nullptr);
  p.form.PhpCheckCommand = {"c:\\nowhere-rx\\php.exe", {"-v"}};
  auto shown = p.check();
  ASSERT_EQ(shown.size(), 1u);
  // The error number after "error " comes from the system, so only the start of the text is
  // compared.
  EXPECT_EQ(shown[0].rfind("Could not start command 'c:\\nowhere-rx\\php.exe -v', error ", 0), 0u) << shown[0];
}

TEST(InstallPhp8, OnlyAWholeArchiveThatChangesNothingOutsideItsFolderIsInstalled) {
  Php p;
  // What lies beside the runtime's folder already: the store's files and Windows'.
  const std::string parameterFile = "<Marvolen>the store's</Marvolen>";
  ASSERT_TRUE(ForceDirectories(p.base + "\\Corvanel"));
  WriteFileBytes(p.base + "\\Corvanel\\marvolen.xml", parameterFile);
  ASSERT_TRUE(ForceDirectories(p.base + "\\windows"));
  const std::string dll(3072, 'd');
  // php.exe, a 3072-byte DLL and the given third item; with compress false all three are stored.
  const auto three = [&](const std::string& thirdName, const std::string& third, bool compress = true) {
    return std::vector<sZIPITEM>{
        {"php8/php.exe", "MZ fake", compress}, {"php8/ext/php_curl.dll", dll, compress}, {thirdName, third, compress}};
  };
  const AnsiString corrupt = "Zipfile is corrupt or not a zipfile";
  const AnsiString finished = "PHP8 installation job finished!";
  struct Case {
    const char* name;
    std::vector<sZIPITEM> items;
    std::function<void(const AnsiString&)> damage;
    std::vector<AnsiString> texts;  // after "TForm2::InstallPhp8: "
    // By default the disk reports the largest possible free space, so only the last case runs
    // short.
    unsigned long long freeBytes = ~0ull;
  };
  // Item-level damage names the item and is followed by the closing message. A wrong item count,
  // in the end record or as a zip64 count, fails the archive as a whole; 0x100000001 cut to 32
  // bits is 1, so the count must be read at full width.
  const Case cases[] = {
      {"deflate stream ends early",
       three("php8/php.ini", "ini"),
       [&](const AnsiString& a) { ASSERT_TRUE(SetDeclaredSize(a, "php8/ext/php_curl.dll", 100000)); },
       {"Item 1 ZIP error for php8/ext/php_curl.dll: " + corrupt, finished}},
      {"stored item cut short",
       three("php8/php.ini", "ini", false),
       [&](const AnsiString& a) { ASSERT_TRUE(SetDeclaredSize(a, "php8/ext/php_curl.dll", 100000)); },
       {"Item 1 ZIP error for php8/ext/php_curl.dll: " + corrupt, finished}},
      {"declared empty, with a CRC",
       three("php8/empty.txt", ""),
       [&](const AnsiString& a) { ASSERT_TRUE(SetCrc(a, "php8/empty.txt", 0x1234)); },
       {"Item 2 ZIP error for php8/empty.txt: " + corrupt, finished}},
      {"count understated",
       three("php8/php.ini", "ini"),
       [&](const AnsiString& a) { ASSERT_TRUE(SetDeclaredCount(a, 1)); },
       {"ZIP error: " + corrupt}},
      {"count overstated",
       three("php8/php.ini", "ini"),
       [&](const AnsiString& a) { ASSERT_TRUE(SetDeclaredCount(a, 5)); },
       {"ZIP error: " + corrupt}},
      {"zip64 count beyond an int",
       three("php8/php.ini", "ini"),
       [&](const AnsiString& a) { ASSERT_TRUE(SetZip64Count(a, 0x80000000ull)); },
       {"ZIP error: " + corrupt}},
      {"zip64 count cut to an int would be 1",
       three("php8/php.ini", "ini"),
       [&](const AnsiString& a) { ASSERT_TRUE(SetZip64Count(a, 0x100000001ull)); },
       {"ZIP error: " + corrupt}},
      {"replaces the parameter file",
       three("Corvanel/marvolen.xml", "<x/>"),
       nullptr,
       {"Item 2 ZIP error for Corvanel/marvolen.xml: it would change " + p.base + "\\Corvanel, which lies outside " +
            p.base + "\\php8; nothing was installed",
        finished}},
      {"merges into windows",
       three("windows/system32/evil.dll", "MZ"),
       nullptr,
       {"Item 2 ZIP error for windows/system32/evil.dll: it would change " + p.base + "\\windows, which lies outside " +
            p.base + "\\php8; nothing was installed",
        finished}},
      {"larger than the free space",
       three("php8/php.ini", "ini"),
       nullptr,
       {"Not enough free space on " + p.base + "\\: the archive needs 68 MB, 1 MB free"},
       1500000},
  };
  for (const Case& c : cases) {
    const AnsiString archive = p.m.root / "hostile.zip";
    DeleteFileW(AnsiToWide(archive).c_str());
    ASSERT_TRUE(BuildZip(archive, c.items)) << c.name;
    if (c.damage) c.damage(archive);
    // The override lasts for one iteration, and diskFreeSpace reports the case's figure for any
    // path.
    cSYSCALLSOVERRIDE disk;
    disk.calls.diskFreeSpace = [&](const std::wstring&, unsigned long long& free) {
      free = c.freeBytes;
      return true;
    };
    std::vector<AnsiString> expected;
    // Every text except the closing one gets the step's prefix.
    for (const AnsiString& text : c.texts) expected.push_back(text == finished ? text : "TForm2::InstallPhp8: " + text);
    EXPECT_EQ(p.install(archive), expected) << c.name;
    EXPECT_EQ(ListFiles(p.base), std::vector<AnsiString>{}) << c.name;
    EXPECT_FALSE(PathExists(p.base + "\\php8")) << c.name;
    EXPECT_FALSE(p.stagingLeft()) << c.name << ": a staging folder is left";
    // The parameter file keeps its bytes and no system32 folder appears, so nothing was written
    // before a refusal, not even the php8 items ahead of the offending one.
    EXPECT_EQ(ReadFileBytes(p.base + "\\Corvanel\\marvolen.xml"), parameterFile) << c.name;
    EXPECT_FALSE(PathExists(p.base + "\\windows\\system32")) << c.name;
  }
  // Sound, with a new file beside the runtime: installed.
  const AnsiString sound = p.m.root / "sound.zip";
  ASSERT_TRUE(BuildZip(sound, three("php-readme.txt", "r")));
  EXPECT_EQ(p.install(sound), std::vector<AnsiString>{finished});
  EXPECT_EQ(ReadFileBytes(p.base + "\\php8\\ext\\php_curl.dll"), dll);
  EXPECT_EQ(ReadFileBytes(p.base + "\\php-readme.txt"), "r");
}

// A C:\php8 that someone else made lets every user change it (a folder made
// in C:\ inherits C:\'s list); the administrator's process must not run what
// is in it. One that only the administrators can change is used as before.
// Under Wine an access list is the Unix mode: "Everyone may change it" is
// mode 777 (which does not give the right to change the list or take it
// over; on Windows the full control given here names those too), and the
// folders and files made here are 755, owned by the current user, who is an
// administrator.
TEST(PhpSteps, ARuntimeThatUsersCanChangeIsNotRun) {
  // The rights the step names for a folder, and for a file, that everyone may change.
  const AnsiString folderRights = "Everyone: write, append, attributes, delete, delete children";
  const AnsiString fileRights = "Everyone: write, append, attributes, delete";
  const struct {
    const char* name;
    bool everyoneFolder, everyoneProgram, link;
    AnsiString problem;  // after the checked path; "" when the runtime is used
  } cases[] = {
      {"made by an administrator", false, false, false, ""},
      {"a folder every user may change", true, false, false,
       " can be changed by users who are not administrators (" + folderRights + ")"},
      {"a php.exe every user may change", false, true, false,
       "\\php.exe can be changed by users who are not administrators (" + fileRights + ")"},
      // What a link leads to can change after any check of it.
      {"a link a user made at the runtime's name", false, false, true,
       " is a link (junction, symbolic link or mount point)"},
  };
  for (const auto& c : cases) {
    Php p;
    const AnsiString folder = p.form.PhpFolder;
    // In the link case the runtime is made elsewhere and PhpFolder becomes a link to it.
    const AnsiString made = c.link ? p.m.root / "elsewhere" : folder;
    ASSERT_TRUE(CreateDirectoryW(AnsiToWide(made).c_str(), nullptr)) << c.name;
    ASSERT_TRUE(CopyFileW(AnsiToWide(ExeDir() + "\\php.exe").c_str(), AnsiToWide(made + "\\php.exe").c_str(), FALSE));
    // Where no link can be made, the case is skipped.
    if (c.link && !MakeUnixLink(made, folder)) continue;  // links are Wine's Unix links
    p.form.PhpCheckCommand = {folder + "\\php.exe", {"-v"}};
    // LetEveryoneChange is called only when the case asks for it; otherwise the || lets the
    // assertion pass.
    ASSERT_TRUE(!c.everyoneFolder || LetEveryoneChange(folder)) << c.name;
    ASSERT_TRUE(!c.everyoneProgram || LetEveryoneChange(folder + "\\php.exe")) << c.name;
    const AnsiString ran = p.m.root / "php-ran";
    // The double leaves a file at this path when it runs, which shows whether php.exe was started.
    SetEnvironmentVariableA("RONDEX_FAKE_PHP_RAN", ran.c_str());
    // An install with no archive, then a check, both against the runtime in place.
    const std::vector<AnsiString> installed = p.install(""), checked = p.check();
    SetEnvironmentVariableA("RONDEX_FAKE_PHP_RAN", nullptr);
    if (c.problem.empty()) {
      // An administrators-only runtime is used: the install stops at the existing folder, and the
      // check runs it.
      EXPECT_EQ(installed, std::vector<AnsiString>{"Dir. c:\\php8 already exists!"}) << c.name;
      EXPECT_EQ(checked, std::vector<AnsiString>{AnsiString("PHP seems to be ok:\r\n\r\n") + kBanner}) << c.name;
      EXPECT_TRUE(PathExists(ran)) << c.name;
    } else {
      const AnsiString problem = folder + c.problem + "; php.exe was not run";
      // With no archive to compare it with, a runtime users may change cannot be taken over.
      const AnsiString noArchive = c.link ? "" : ", and there is no archive to compare it with (none was chosen)";
      EXPECT_EQ(installed, std::vector<AnsiString>{"TForm2::InstallPhp8: " + folder + c.problem + noArchive +
                                                   "; php.exe was not run"})
          << c.name;
      EXPECT_EQ(checked, std::vector<AnsiString>{"TForm2::CheckPhp8: " + problem}) << c.name;
      EXPECT_FALSE(PathExists(ran)) << c.name;
    }
    if (c.link) RemoveUnixLink(folder);
  }
}

// A drive without permissions (FAT32) cannot keep any runtime the
// administrators' alone: it is named, and nothing is run from it.
TEST(PhpSteps, ARuntimeOnADriveWithoutPermissionsIsNotRun) {
  Php p;
  p.makeRuntime();
  cSYSCALLSOVERRIDE o;
  o.calls.volumeInformation = [](const std::wstring&, DWORD& flags, std::wstring& name) {
    flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
    name = L"FAT32";
    return true;
  };
  const AnsiString problem =
      "C:\\ keeps no permissions (FAT32): the PHP runtime cannot be protected; convert the drive to NTFS; php.exe "
      "was not run";
  EXPECT_EQ(p.install(""), std::vector<AnsiString>{"TForm2::InstallPhp8: " + problem});
  EXPECT_EQ(p.check(), std::vector<AnsiString>{"TForm2::CheckPhp8: " + problem});
}

// PHP reads a php.ini from the folder it starts in: the check starts it in
// the runtime's own folder, never in the tool's current one.
TEST(CheckPhp8, RunsInTheRuntimesOwnFolder) {
  Php p;
  p.makeRuntime();
  // With cwd the double prints its current folder, which must be PhpFolder.
  SetEnvironmentVariableA("RONDEX_FAKE_PHP", "cwd");
  const std::vector<AnsiString> shown = p.check();
  SetEnvironmentVariableA("RONDEX_FAKE_PHP", nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], AnsiString("PHP seems to be ok:\r\n\r\n") + p.form.PhpFolder + "\n");
}

TEST(InstallPhp8, ACheckReadsTheWholeArchiveAndWritesNothing) {
  // The DLL is stored, so DamageItemData can find 64 of its bytes.
  const std::vector<sZIPITEM> items = {
      {"php8/php.exe", "MZ fake"}, {"php8/ext/php_curl.dll", std::string(70000, 'c'), false}, {"php8/empty.ini", ""}};
  // Each case damages the archive in its own way. Declaring 8 bytes for the 7-byte "MZ fake" makes
  // that item shorter than it says.
  const struct {
    const char* name;
    std::function<void(const AnsiString& archive)> damage;
    const char* first;  // the first text of a check, and of a real run (null: the archive is good)
  } cases[] = {
      {"a good archive", [](const AnsiString&) {}, nullptr},
      {"an item whose data no longer matches its CRC",
       [](const AnsiString& a) { DamageItemData(a, std::string(70000, 'c').substr(0, 64)); },
       "TForm2::InstallPhp8: Item 1 ZIP error for php8/ext/php_curl.dll: Zipfile is corrupt or not a zipfile"},
      {"an item shorter than it says", [](const AnsiString& a) { ASSERT_TRUE(SetDeclaredSize(a, "php8/php.exe", 8)); },
       "TForm2::InstallPhp8: Item 0 ZIP error for php8/php.exe: Zipfile is corrupt or not a zipfile"},
      {"an archive cut short",
       [](const AnsiString& a) {
         const std::string bytes = ReadFileBytes(a);
         // Halving the file cuts off the central directory at its end, so the archive cannot be
         // opened.
         WriteFileBytes(a, bytes.substr(0, bytes.size() / 2));
       },
       "TForm2::InstallPhp8: Could not open "},
  };
  for (const auto& c : cases) {
    // checked runs with CheckOnly, and real gets a copy of the same archive so the first texts can
    // be compared.
    Php checked, real;
    const AnsiString archive = checked.m.root / "php8x64.zip";
    ASSERT_TRUE(BuildZip(archive, items)) << c.name;
    c.damage(archive);
    checked.form.CheckOnly = true;
    const std::vector<AnsiString> said = checked.install(archive);
    // A check writes nothing into PhpBase, whatever it finds.
    EXPECT_EQ(ListFiles(checked.base), std::vector<AnsiString>{}) << c.name;
    ASSERT_FALSE(said.empty()) << c.name;
    if (!c.first) {
      // 70007 bytes of item data round to 0.1 MB.
      EXPECT_EQ(said, std::vector<AnsiString>{"Would unpack 3 items (0.1 MB) into " + checked.base + "\\"}) << c.name;
      continue;
    }
    // Compared by prefix, because the texts go on with the archive's path, which differs between
    // fixtures.
    EXPECT_EQ(said[0].substr(0, strlen(c.first)), c.first) << c.name << ": " << said[0];
    // A real run meets the same failure first.
    ASSERT_TRUE(CopyFileW(AnsiToWide(archive).c_str(), AnsiToWide(real.m.root / "php8x64.zip").c_str(), FALSE));
    const std::vector<AnsiString> met = real.install(real.m.root / "php8x64.zip");
    ASSERT_FALSE(met.empty()) << c.name;
    EXPECT_EQ(met[0].substr(0, strlen(c.first)), c.first) << c.name << ": " << met[0];
  }
  // An installed runtime is left alone, and a check says so.
  Php installed;
  const AnsiString archive = installed.m.root / "php8x64.zip";
  ASSERT_TRUE(BuildZip(archive, items));
  ASSERT_EQ(installed.install(archive), std::vector<AnsiString>{"PHP8 installation job finished!"});
  installed.form.CheckOnly = true;
  // A runtime the step installed itself needs nothing more, and the check says so.
  EXPECT_EQ(installed.install(archive), std::vector<AnsiString>{installed.form.PhpFolder + " exists: nothing to do"});
}

// A user who made a link where the unpacking's staging folder goes (every
// user may make links in C:\) gets nothing written there, and the step says so.
TEST(InstallPhp8, AStagingFolderAUserPreparedIsNotUsed) {
  Php p;
  // A folder of the test's, holding one file, for the link to point to.
  const AnsiString victim = p.m.root / "victim";
  ASSERT_TRUE(CreateDirectoryW(AnsiToWide(victim).c_str(), nullptr));
  WriteFileBytes(victim + "\\own.txt", "the victim's");
  const AnsiString container = p.base + "\\~php8.rondex-unpack";
  // The staging container's path is made a link to it; where links cannot be made, the test is
  // skipped.
  if (!MakeUnixLink(victim, container)) GTEST_SKIP() << "links are made as Wine's Unix links";
  const AnsiString archive = p.m.root / "php8x64.zip";
  ASSERT_TRUE(BuildZip(archive, {{"php8/php.exe", "MZ fake"}}));
  EXPECT_EQ(p.install(archive),
            std::vector<AnsiString>{"TForm2::InstallPhp8: " + container +
                                    " is a link (junction, symbolic link or mount point): it is not used; nothing was "
                                    "unpacked"});
  // The folder still holds only its own file.
  EXPECT_EQ(ListFiles(victim), std::vector<AnsiString>{"own.txt"});
  EXPECT_FALSE(PathExists(p.base + "\\php8"));
  RemoveUnixLink(container);
}

// A store the previous program prepared: its C:\php8 was unpacked under the root
// and inherited C:\'s list, which lets every user change it (Windows:
// "Authenticated Users: Modify"; as Wine can make it, mode 777). It is taken
// over for the administrators and run only when it is, byte for byte, what
// the archive unpacks; otherwise it is refused and left as it was, or moved
// aside (and kept) when the technician or /php:replace asks for it.
TEST(InstallPhp8, ARuntimeAnEarlierProgramUnpackedIsTrustedOnlyWhenItIsTheArchive) {
  // The php double's real bytes, so a runtime that matches the archive can also run.
  const std::string exe = ReadFileBytes(ExeDir() + "\\php.exe");
  struct Case {
    const char* name;
    std::function<void(const AnsiString& folder)> change;  // how the runtime differs from the archive
    bool replace;                                          // /php:replace
    // Answers the recorder gives, in turn, to the boxes that ask a question.
    std::deque<int> answers;                               // to the question the window asks
    const char* differs;                                   // "" when it is the archive
    bool replaced;
  };
  const Case cases[] = {
      {"what the archive unpacks", nullptr, false, {}, "", false},
      {"one byte changed", [](const AnsiString& f) { WriteFileBytes(f + "\\ext\\php_curl.dll", "curL"); }, false, {},
       "ext\\php_curl.dll changed", false},
      {"one DLL more", [](const AnsiString& f) { WriteFileBytes(f + "\\ext\\php_evil.dll", "MZ"); }, false, {},
       "ext\\php_evil.dll extra", false},
      {"another version, /php:replace", [](const AnsiString& f) { WriteFileBytes(f + "\\php.ini", "8.1"); }, true, {},
       "php.ini changed", true},
      {"another version, Yes in the window", [](const AnsiString& f) { WriteFileBytes(f + "\\php.ini", "8.1"); },
       false, {IDYES}, "php.ini changed", true},
  };
  for (const Case& c : cases) {
    Php p;
    const AnsiString folder = p.form.PhpFolder, archive = p.m.root / "php8x64.zip";
    ASSERT_TRUE(BuildZip(archive, {{"php8/php.exe", exe}, {"php8/ext/php_curl.dll", "curl"}, {"php8/php.ini", "8.2"}}));
    ASSERT_TRUE(ForceDirectories(folder + "\\ext"));
    WriteFileBytes(folder + "\\php.exe", exe);
    WriteFileBytes(folder + "\\ext\\php_curl.dll", "curl");
    WriteFileBytes(folder + "\\php.ini", "8.2");
    if (c.change) c.change(folder);
    // Made changeable by everyone, as a folder an earlier program left would be.
    ASSERT_TRUE(LetEveryoneChange(folder)) << c.name;
    p.form.PhpCheckCommand = {folder + "\\php.exe", {"-v"}};
    p.form.PhpReplace = c.replace;
    p.form.Edit1.SetText(archive);
    p.form.Fields = p.form.FieldsOfWindow();
    cSYSCALLSOVERRIDE clock;
    // A fixed local time; the aside folder's name is PhpFolder plus ".old-" and that day.
    clock.calls.localTime = [] { return MakeTime(2026, 12, 13, 9, 30, 0, 0); };
    const AnsiString aside = folder + ".old-20261213";
    std::vector<AnsiString> shown;
    {
      // Scoped so the answers apply only to InstallPhp8, not to the check after it.
      MessageBoxRecorder boxes(c.answers);
      p.form.InstallPhp8();
      shown = boxes.texts();
    }
    const AnsiString ran = p.m.root / "php-ran";
    SetEnvironmentVariableA("RONDEX_FAKE_PHP_RAN", ran.c_str());
    const std::vector<AnsiString> checked = p.check();
    SetEnvironmentVariableA("RONDEX_FAKE_PHP_RAN", nullptr);
    AnsiString problem;
    if (!*c.differs) {
      EXPECT_EQ(shown, std::vector<AnsiString>{"Dir. c:\\php8 already exists!"}) << c.name;
      // A runtime that matches the archive is taken over: afterwards only administrators may
      // change it, and the check runs it.
      EXPECT_EQ(AdminOnlyTreeState(AnsiToWide(folder), problem), eADMINONLY::kYes) << c.name << ": " << problem;
      EXPECT_TRUE(PathExists(ran)) << c.name;
      continue;
    }
    const AnsiString differs = folder + " is not what " + archive + " unpacks (" + c.differs + ")";
    const AnsiString question = differs + ".\r\n\r\nMove it aside to " + aside + " and install the archive?";
    // Without /php:replace or a Yes, the window asks, the refusal follows, and nothing is run or
    // moved.
    if (!c.replaced) {
      EXPECT_EQ(shown, (std::vector<AnsiString>{question, "TForm2::InstallPhp8: " + differs +
                                                              "; php.exe was not run. To install the archive, move it "
                                                              "aside to " + aside +
                                                              ": answer Yes, or run with /php:replace"}))
          << c.name;
      EXPECT_FALSE(PathExists(ran)) << c.name;
      // Left as it was found: taking it over must not make it pass next time.
      EXPECT_EQ(AdminOnlyTreeState(AnsiToWide(folder), problem), eADMINONLY::kChangeable) << c.name;
      EXPECT_FALSE(PathExists(aside)) << c.name;
      continue;
    }
    std::vector<AnsiString> expected = {"PHP8 installation job finished!"};
    // The question box appears only when the Yes came from the window; with /php:replace nothing
    // is asked.
    if (!c.answers.empty()) expected.insert(expected.begin(), question);
    EXPECT_EQ(shown, expected) << c.name;
    // The old folder is kept aside with its own php.ini, and the archive's content is in place.
    EXPECT_EQ(ReadFileBytes(aside + "\\php.ini"), "8.1") << c.name;
    EXPECT_EQ(ReadFileBytes(folder + "\\php.ini"), "8.2") << c.name;
    EXPECT_TRUE(PathExists(ran)) << c.name;
  }
}

// A check run says which of these it would do, and changes nothing.
TEST(InstallPhp8, ACheckSaysWhatItWouldDoWithARuntimeInPlace) {
  const std::string exe = ReadFileBytes(ExeDir() + "\\php.exe");
  // In check mode, once with a php.exe that matches the archive and once with one that differs.
  for (const bool same : {true, false}) {
    Php p;
    const AnsiString folder = p.form.PhpFolder, archive = p.m.root / "php8x64.zip";
    ASSERT_TRUE(BuildZip(archive, {{"php8/php.exe", exe}}));
    ASSERT_TRUE(CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr));
    WriteFileBytes(folder + "\\php.exe", same ? exe : "MZ other");
    ASSERT_TRUE(LetEveryoneChange(folder));
    p.form.PhpCheckCommand = {folder + "\\php.exe", {"-v"}};
    p.form.CheckOnly = true;
    p.form.Edit1.SetText(archive);
    p.form.Fields = p.form.FieldsOfWindow();
    const std::vector<AnsiString> shown = p.install(archive), checked = p.check();
    AnsiString problem;
    // A check leaves the folder changeable by everyone in both cases.
    EXPECT_EQ(AdminOnlyTreeState(AnsiToWide(folder), problem), eADMINONLY::kChangeable) << same;
    if (same) {
      EXPECT_EQ(shown, std::vector<AnsiString>{folder + " would be made changeable by administrators only: it is what " +
                                               archive + " unpacks"});
      EXPECT_EQ(checked, std::vector<AnsiString>{"'" + p.form.PhpCheckCommand.Line() + "' would run once " + folder +
                                                 " is made changeable by administrators only"});
    } else {
      ASSERT_EQ(shown.size(), 1u);
      // With no clock override here the aside name carries the current date, so only the text up
      // to ".old-" is compared.
      EXPECT_EQ(shown[0].rfind("TForm2::InstallPhp8: " + folder + " is not what " + archive +
                                   " unpacks (php.exe changed); php.exe would not be run (/php:replace would move it "
                                   "aside to " + folder + ".old-",
                               0),
                0u)
          << shown[0];
    }
  }
}
