// Unpacking the PHP runtime and checking that the interpreter runs.
#include <optional>

#include "app/form2.h"
#include "platform/system_calls.h"
#include "support/security/admin_only_acl.h"
#include "support/archive/archive_checksum.h"
#include "support/archive/folder_compare.h"
#include "support/diagnostics/logbook.h"
#include "support/diagnostics/system_texts.h"
#include "support/security/secure_tree.h"
#include "support/files/file_utils.h"
#include "support/diagnostics/message_box.h"
#include "support/process/run_exe.h"
#include "support/archive/staging_folder.h"
#include "support/archive/zip_archive.h"
#include "text/text_convert.h"

namespace {

// The administrator's process and later the spooler run what is in the
// runtime's folder: one that a user made, or may change, is not trusted.
// False with the text to show when the folder or the program (each when it
// exists) can be changed by anyone but the administrators.
bool RuntimeIsAdminOnly(const AnsiString& folder, const AnsiString& program, AnsiString& problem) {
  for (const AnsiString& path : {folder, program}) {
    const std::wstring wide = AnsiToWide(path);
    if (path.empty()) continue;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wide.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) continue;
    FindClose(h);
    const eADMINONLY state = AdminOnlyState(wide, problem);
    if (state == eADMINONLY::kYes) continue;
    if (state == eADMINONLY::kNoPermissions)
      problem += ": the PHP runtime cannot be protected; convert the drive to NTFS";
    problem += "; php.exe was not run";
    return false;
  }
  return true;
}

}  // namespace

bool TForm2::InstallPhp8() {
  PhpUnpackedUnchecked = false;
  phpUnpackPlanned = false;
  phpSecurePlanned = false;
  WIN32_FIND_DATAW found;
  HANDLE there = FindFirstFileW(AnsiToWide(PhpFolder).c_str(), &found);
  if (there != INVALID_HANDLE_VALUE) {
    FindClose(there);
    switch (TakeRuntimeInPlace()) {
      case eRUNTIMEINPLACE::kRefused:
        return false;
      case eRUNTIMEINPLACE::kTrusted:
        if (CheckOnly) ShowMessageBox(PhpFolder + " exists: nothing to do", kStepMessageFlags);
        else ShowMessageBox("Dir. c:\\php8 already exists!", kStepMessageFlags);
        return true;
      case eRUNTIMEINPLACE::kSecured:
        if (!CheckOnly) ShowMessageBox("Dir. c:\\php8 already exists!", kStepMessageFlags);
        return true;
      case eRUNTIMEINPLACE::kReplace:
        break;  // moved aside (in a check run, would be): the archive goes in as on a PC without one
    }
  }
  const char* context = "TForm2::InstallPhp8";
  const AnsiString path = Fields.zip;
  cZIPARCHIVE zip;
  if (!zip.Open(path)) {
    ShowComposed(context, "Could not open " + path);
    return false;
  }
  // Checked once the archive is open: it is held without write or delete
  // sharing, so the bytes hashed are the bytes unpacked. An archive other
  // than the one the chain released is not unpacked at all.
  Progress("Checking the PHP archive's SHA-256 ...");
  const sCHECKSUMRESULT checksum = VerifyArchiveChecksum(path, Fields.Sha256);
  if (checksum.outcome == eCHECKSUM::kMismatch || checksum.outcome == eCHECKSUM::kUnreadable) {
    ShowComposed(context, checksum.text + "; nothing was unpacked");
    zip.Close();
    return false;
  }
  PhpUnpackedUnchecked = checksum.outcome == eCHECKSUM::kNone;
  int count = 0;
  int result = zip.ItemCount(count);
  unsigned long long needed = 0;
  if (result == ZR_OK) result = zip.UnpackedSize(count, needed);
  if (result == ZR_OK && !RoomFor(needed, count)) return false;
  if (CheckOnly) {
    // The unpacking would begin with its staging folder there.
    if (result == ZR_OK && !DirectoryExists(PhpBase)) result = ZR_NOFILE;
    if (result != ZR_OK) {
      ShowComposed(context, "ZIP error: " + ZipResultText(result));
      return false;
    }
    return CheckPhpArchive(zip, count, needed);
  }
  // The items are unpacked beside the runtime's folder and moved in only when
  // every one of them succeeded: a partial C:\php8 would be taken by every
  // later press for an installed runtime.
  const std::wstring folderName = AnsiToWide(PhpFolder.substr(PhpFolder.find_last_of("\\/") + 1));
  cSTAGINGFOLDER staging(AnsiToWide(PhpBase), L"~" + folderName + L".rondex-unpack");
  DWORD error = 0;
  AnsiString stagingProblem;
  if (result == ZR_OK) result = staging.Create(error, &stagingProblem) ? zip.SetBaseFolder(staging.Path()) : ZR_NOFILE;
  if (!stagingProblem.empty()) {
    ShowComposed(context, stagingProblem + "; nothing was unpacked");
    return false;
  }
  if (result != ZR_OK) {
    ShowComposed(context, "ZIP error: " + ZipResultText(result));
    return false;
  }
  bool complete = true;
  unsigned long long unpacked = 0;
  for (int i = 0; i < count && complete; ++i) {
    // Windows ending the session would end this process half-way through
    // the items; stopping here leaves nothing of them behind.
    if (SessionEnding()) {
      ShowComposed(context, StrFormat("Stopped at item %d of %d: Windows is ending the session", i, count));
      complete = false;
      break;
    }
    AnsiString name;
    unsigned long long size = 0;
    result = zip.GetItem(i, name, size);
    unpacked += size;
    Progress(StrFormat("Unpacking PHP: item %d of %d, %.1f MB", i + 1, count, static_cast<double>(unpacked) / 1e6));
    AnsiString outside;
    if (result != ZR_OK) {
      ShowComposed(context, StrFormat("Item %d ZIP error: ", i) + ZipResultText(result));
      complete = false;
    } else if (size == 0 && (result = zip.CheckEmptyItem(i)) != ZR_OK) {
      ShowComposed(context, StrFormat("Item %d ZIP error for ", i) + name + ": " + ZipResultText(result));
      complete = false;
    } else if (size != 0 && !(outside = OutsideRuntime(name)).empty()) {
      ShowComposed(context, StrFormat("Item %d ZIP error for ", i) + name + ": it would change " + outside +
                                ", which lies outside " + PhpFolder + "; nothing was installed");
      complete = false;
    } else if (size != 0 && (result = zip.UnpackItem(i)) != ZR_OK) {
      ShowComposed(context, StrFormat("Item %d ZIP error for ", i) + name + ": " + ZipResultText(result));
      complete = false;
    }
  }
  zip.Close();
  // The runtime's folder and whatever the archive adds beside it each go in
  // as one rename: a name that appeared in the meantime (a junction a user
  // made at C:\php8, say) is left as it is, and nothing is installed.
  std::wstring clash;
  if (complete && !staging.Commit(error, &clash)) {
    complete = false;
    ShowComposed(context, clash.empty()
                              ? StrFormat("Could not move the unpacked items into %s, error %lu", PhpBase.c_str(),
                                          static_cast<unsigned long>(error))
                              : WithTrailingBackslash(PhpBase) + WideToAnsi(clash) +
                                    " appeared during the unpacking; nothing was installed");
  }
  stepChanged = complete;
  ShowMessageBox("PHP8 installation job finished!", kStepMessageFlags);
  return complete;
}

bool TForm2::CheckPhpArchive(cZIPARCHIVE& zip, int count, unsigned long long bytes) {
  const char* context = "TForm2::InstallPhp8";
  for (int i = 0; i < count; ++i) {
    AnsiString name;
    unsigned long long size = 0;
    int result = zip.GetItem(i, name, size);
    Progress(StrFormat("Checking the PHP archive: item %d of %d", i + 1, count));
    AnsiString outside;
    if (result != ZR_OK) {
      ShowComposed(context, StrFormat("Item %d ZIP error: ", i) + ZipResultText(result));
      return false;
    }
    if (size == 0) result = zip.CheckEmptyItem(i);
    else if (!(outside = OutsideRuntime(name)).empty()) {
      ShowComposed(context, StrFormat("Item %d ZIP error for ", i) + name + ": it would change " + outside +
                                ", which lies outside " + PhpFolder + "; nothing would be installed");
      return false;
    } else result = zip.TestItem(i);
    if (result != ZR_OK) {
      ShowComposed(context, StrFormat("Item %d ZIP error for ", i) + name + ": " + ZipResultText(result));
      return false;
    }
  }
  stepChanged = true;
  phpUnpackPlanned = true;
  ShowMessageBox(StrFormat("Would unpack %d items (%.1f MB) into ", count, static_cast<double>(bytes) / 1e6) +
                     WithTrailingBackslash(PhpBase),
                 kStepMessageFlags);
  return true;
}

bool TForm2::RoomFor(unsigned long long bytes, int items) {
  // Each file takes up to a cluster more than its size, and Windows needs
  // room of its own: a disk filled to the last byte stops the store's PC.
  const unsigned long long kSlackPerItem = 4096, kReserve = 64ull * 1024 * 1024;
  const unsigned long long needed = bytes + kSlackPerItem * static_cast<unsigned long long>(items) + kReserve;
  unsigned long long available = 0;
  // The staging folder lies on the same volume and its move is a rename: the room is needed once.
  if (!SysCalls().diskFreeSpace(AnsiToWide(PhpBase), available) || available >= needed) return true;
  const auto mb = [](unsigned long long b) { return static_cast<unsigned long>((b + 999999) / 1000000); };
  ShowComposed("TForm2::InstallPhp8",
               StrFormat("Not enough free space on %s: the archive needs %lu MB, %lu MB free", PhpBase.c_str(),
                         mb(needed), static_cast<unsigned long>(available / 1000000)));
  return false;
}

void TForm2::Note(const AnsiString& text) {
  WriteLog(text);
  KeepText(text);
}

AnsiString TForm2::AsideName() const {
  const SYSTEMTIME now = SysCalls().localTime();
  return StrFormat("%s.old-%04u%02u%02u", PhpFolder.c_str(), now.wYear, now.wMonth, now.wDay);
}

bool TForm2::MoveRuntimeAside() {
  const AnsiString first = AsideName();
  DWORD error = 0;
  // Another folder of the name (an earlier replacement's, or one a user made
  // first) is passed over, never replaced or followed.
  for (int n = 1; n <= 100; ++n) {
    const AnsiString aside = n == 1 ? first : StrFormat("%s-%d", first.c_str(), n);
    if (MoveFileExW(AnsiToWide(PhpFolder).c_str(), AnsiToWide(aside).c_str(), 0)) {
      stepChanged = true;
      Note(PhpFolder + " was moved aside to " + aside + "; it is kept");
      return true;
    }
    error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
  }
  ShowComposed("TForm2::InstallPhp8", PhpFolder + " could not be moved aside to " + first + ": " +
                                          SystemErrorText(static_cast<int>(error)) + "; nothing was installed");
  return false;
}

TForm2::eRUNTIMEINPLACE TForm2::TakeRuntimeInPlace() {
  const char* context = "TForm2::InstallPhp8";
  const std::wstring folder = AnsiToWide(PhpFolder);
  AnsiString problem;
  switch (AdminOnlyTreeState(folder, problem)) {
    case eADMINONLY::kYes:
      return eRUNTIMEINPLACE::kTrusted;
    case eADMINONLY::kChangeable:
      break;
    case eADMINONLY::kNoPermissions:
      ShowComposed(context, problem + ": the PHP runtime cannot be protected; convert the drive to NTFS; php.exe was not run");
      return eRUNTIMEINPLACE::kRefused;
    default:  // a link, or one that cannot be read
      ShowComposed(context, problem + "; php.exe was not run");
      return eRUNTIMEINPLACE::kRefused;
  }
  // A runtime that an earlier program unpacked under C:\ inherited C:\'s list,
  // which lets every user change it. It is trusted once it is the
  // administrators' alone and, byte for byte, what the archive given unpacks.
  const AnsiString changeable = problem;
  const AnsiString path = Fields.zip;
  cZIPARCHIVE zip;
  if (path.empty() || !zip.Open(path)) {
    ShowComposed(context, changeable + ", and there is no archive to compare it with (" +
                              (path.empty() ? AnsiString("none was chosen") : "could not open " + path) +
                              "); php.exe was not run");
    return eRUNTIMEINPLACE::kRefused;
  }
  const sCHECKSUMRESULT checksum = VerifyArchiveChecksum(path, Fields.Sha256);
  if (checksum.outcome == eCHECKSUM::kMismatch || checksum.outcome == eCHECKSUM::kUnreadable) {
    ShowComposed(context, checksum.text + "; php.exe was not run");
    return eRUNTIMEINPLACE::kRefused;
  }
  int count = 0;
  int result = zip.ItemCount(count);
  if (result != ZR_OK) {
    ShowComposed(context, "ZIP error: " + ZipResultText(result) + "; php.exe was not run");
    return eRUNTIMEINPLACE::kRefused;
  }
  // Taken over before it is compared, so that nobody else can change it
  // between the comparison and its use. Its own list is put back unless it
  // turns out to be trusted or is moved aside: what the tool took over must
  // not pass, on the next run, for the administrators' own.
  std::optional<cFOLDERLIST> before;
  bool keep = false;
  const auto putBack = [&] {
    AnsiString why;
    if (before && !keep && !before->Restore(why)) WriteLog(why);
  };
  if (!CheckOnly) {
    before.emplace(folder);
    if (!MakeAdminOnlyTree(folder, problem)) {
      putBack();
      ShowComposed(context, problem + "; php.exe was not run");
      return eRUNTIMEINPLACE::kRefused;
    }
  }
  Progress("Comparing " + PhpFolder + " with the PHP archive ...");
  sFOLDERDIFF diff;
  const std::wstring name = folder.substr(folder.find_last_of(L"\\/") + 1);
  result = CompareFolderWithArchive(zip, count, folder, name, diff);
  zip.Close();
  if (result == ZR_OK && diff.Equal()) {
    stepChanged = true;
    if (CheckOnly) {
      phpSecurePlanned = true;
      ShowMessageBox(PhpFolder + " would be made changeable by administrators only: it is what " + path + " unpacks",
                     kStepMessageFlags);
    } else {
      keep = true;
      Note(PhpFolder + " was made changeable by administrators only");
    }
    return eRUNTIMEINPLACE::kSecured;
  }
  const AnsiString differs = result != ZR_OK
                                 ? PhpFolder + " could not be compared with " + path + ": " + ZipResultText(result)
                                 : PhpFolder + " is not what " + path + " unpacks (" + diff.Text() + ")";
  const AnsiString aside = AsideName();
  if (CheckOnly) {
    if (!PhpReplace) {
      ShowComposed(context, differs + "; php.exe would not be run (/php:replace would move it aside to " + aside +
                                " and install the archive)");
      return eRUNTIMEINPLACE::kRefused;
    }
    stepChanged = true;
    ShowMessageBox(differs + ": it would be moved aside to " + aside + " and the archive installed", kStepMessageFlags);
    return eRUNTIMEINPLACE::kReplace;
  }
  // Another version of PHP, or one changed since: never replaced unasked.
  const bool replace =
      PhpReplace || ShowMessageBox(differs + ".\r\n\r\nMove it aside to " + aside + " and install the archive?",
                                   MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES;
  if (!replace) {
    putBack();
    ShowComposed(context, differs + "; php.exe was not run. To install the archive, move it aside to " + aside +
                              ": answer Yes, or run with /php:replace");
    return eRUNTIMEINPLACE::kRefused;
  }
  keep = MoveRuntimeAside();
  putBack();
  return keep ? eRUNTIMEINPLACE::kReplace : eRUNTIMEINPLACE::kRefused;
}

AnsiString TForm2::OutsideRuntime(const AnsiString& itemName) const {
  const std::wstring relative = CleanZipItemName(AnsiToWide(itemName));
  const std::wstring top = relative.substr(0, relative.find_first_of(L"\\/"));
  const AnsiString runtime = PhpFolder.substr(PhpFolder.find_last_of("\\/") + 1);
  if (top.empty() ||
      CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, top.c_str(), -1, AnsiToWide(runtime).c_str(), -1) == CSTR_EQUAL)
    return "";
  // New files and folders beside the runtime are the archive's to add; what is there already is not its to change.
  const AnsiString there = WithTrailingBackslash(PhpBase) + WideToAnsi(top);
  return GetFileAttributesW(LongPathForm(AnsiToWide(there)).c_str()) == INVALID_FILE_ATTRIBUTES ? "" : there;
}

bool TForm2::CheckPhp8() {
  AnsiString out, err, error;
  DWORD exitCode = 0;
  Progress("Checking PHP ...");
  // What is checked is the program the command runs and its folder, named
  // as PhpFolder when it is that folder.
  const AnsiString program = PhpCheckCommand.program;
  const size_t slash = program.find_last_of("\\/");
  AnsiString folder = slash == AnsiString::npos ? AnsiString() : program.substr(0, slash);
  if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, folder.c_str(), -1, PhpFolder.c_str(), -1) == CSTR_EQUAL)
    folder = PhpFolder;
  // A check run unpacked and took over nothing: what it would unpack, or
  // make the administrators', cannot be run yet.
  if (CheckOnly && (phpSecurePlanned || phpUnpackPlanned)) {
    ShowMessageBox("'" + PhpCheckCommand.Line() + "' would run once " + PhpFolder +
                       (phpSecurePlanned ? " is made changeable by administrators only" : " is unpacked"),
                   kStepMessageFlags);
    return true;
  }
  AnsiString problem;
  if (!RuntimeIsAdminOnly(folder, program, problem)) {
    ShowComposed("TForm2::CheckPhp8", problem);
    return false;
  }
  // Started in its own, checked folder: PHP reads a php.ini it finds in the
  // folder it starts in, and a user may have left one in any other.
  if (!RunExeWait(PhpCheckCommand, &out, &err, &error, 300, folder.empty() ? nullptr : folder.c_str(), &exitCode)) {
    ShowMessageBox(error, kStepMessageFlags);
    return false;
  }
  // A runtime that cannot start (0xC0000135: a DLL it needs is missing) ends
  // at once and prints nothing; that is no working PHP.
  const char* context = "TForm2::CheckPhp8";
  if (exitCode != 0) {
    ShowComposed(context, StrFormat("PHP does not work: '%s' ended with exit code 0x%08lX",
                                    PhpCheckCommand.Line().c_str(), static_cast<unsigned long>(exitCode)));
    return false;
  }
  if (TrimText(out).empty()) {
    ShowComposed(context, "PHP does not work: '" + PhpCheckCommand.Line() + "' printed no version");
    return false;
  }
  ShowMessageBox("PHP seems to be ok:\r\n\r\n" + out, kStepMessageFlags);
  return true;
}
