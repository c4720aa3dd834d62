/*
 * Turns the command line of an unattended run into an sRUNOPTIONS. ParseRunOptions splits the line
 * with SplitArguments and hands each word to TakeArgument. TakeArgument matches the lowercased
 * name against the flag options (/check, /php, /backup), the field options in kFieldOptions, or
 * /run, and returns a reason text or "". Only the first reason is kept, and a /? anywhere clears
 * it. After all words are taken, the rules that join options are checked: a field needs /run, and
 * /backup needs RESTORE. Unattended and Window sort the result, and RunUsage builds the help text
 * from the workflow table.
 */
#include "app/run_options.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/archive/archive_checksum.h"
#include "text/text_convert.h"
#include "platform/scoped_win.h"

namespace {

// " (QM, FRA-PREPARE, FRA-SETUP or MYF)"
AnsiString WorkflowChoice() {
  AnsiString words;
  const auto all = Workflows();
  for (size_t i = 0; i < all.size(); ++i)
    words += AnsiString(i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i].word;
  return " (" + words + ")";
}

// The options that take a field's value; /run is the one other.
struct sFIELDOPTION {
  const char* name;
  // A pointer to the member, so one loop over the table can reach the optional of whichever option
  // was named.
  std::optional<AnsiString> sRUNOPTIONS::*field;
};
const sFIELDOPTION kFieldOptions[] = {{"store", &sRUNOPTIONS::store},
                                      {"ip", &sRUNOPTIONS::ip},
                                      {"zip", &sRUNOPTIONS::zip},
                                      {"report", &sRUNOPTIONS::report},
                                      {"sha256", &sRUNOPTIONS::sha256}};

// The words after the program's name, split and unquoted as Windows does.
bool SplitArguments(const wchar_t* commandLine, std::vector<std::wstring>& words) {
  // An empty line would make CommandLineToArgvW give this program's path.
  if (!commandLine || !*commandLine) return true;
  int count = 0;
  cLOCALMEMORY<LPWSTR*> argv;
  argv.value = CommandLineToArgvW(commandLine, &count);
  if (!argv.value) return false;
  // Index 0 is the program's name; only the words after it are kept.
  for (int i = 1; i < count; ++i) words.emplace_back(argv.value[i]);
  return true;
}

// Four decimal numbers of 0 to 255 joined by dots, and nothing else: no
// port, path or host name can ride along into the URL of the check or into
// the parameter file. A leading zero is refused too, for Windows would read
// the number as octal.
bool IsDottedAddress(const AnsiString& value) {
  int parts = 0;
  size_t at = 0;
  while (parts < 4) {
    size_t digits = 0;
    int number = 0;
    while (at + digits < value.size() && digits < 4 && value[at + digits] >= '0' && value[at + digits] <= '9')
      number = number * 10 + (value[at + digits++] - '0');
    if (digits == 0 || digits > 3 || number > 255 || (digits > 1 && value[at] == '0')) return false;
    at += digits;
    ++parts;
    if (parts < 4) {
      if (at >= value.size() || value[at] != '.') return false;
      ++at;
    }
  }
  return at == value.size();
}

// Takes one argument into options; the reason when it is bad, else "".
AnsiString TakeArgument(const std::wstring& argument, sRUNOPTIONS& options) {
  const AnsiString shown = WideToAnsi(argument);
  if (argument.empty() || argument[0] != L'/')
    return "Not an option: " + (shown.empty() ? AnsiString("\"\"") : shown) + " (options are written /name:value)";

  // The first colon splits name from value, so "/zip:C:\x\php.zip" keeps "C:\x\php.zip" whole as
  // its value.
  const size_t colon = argument.find(L':');
  // With a colon, the name is the colon-1 characters after the slash: "/Store:12" has its colon at
  // 6 and gives "Store", then "store". Without a colon, substr takes the rest of the word.
  const AnsiString name = LowerAscii(WideToAnsi(argument.substr(1, colon == std::wstring::npos ? colon : colon - 1)));
  const bool isRun = name == "run";
  if (name == "check") {
    // Any colon is refused, even "/check:" with nothing after it.
    if (colon != std::wstring::npos) return "The option /check takes no value: " + shown;
    if (options.check) return "Option given twice: " + shown;
    options.check = true;
    return "";
  }
  if (name == "php") {
    if (options.phpReplace) return "Option given twice: " + shown;
    const AnsiString value =
        colon == std::wstring::npos ? AnsiString() : LowerAscii(TrimText(WideToAnsi(argument.substr(colon + 1))));
    // Trimmed and lowercased first, so "/php:REPLACE" is taken.
    if (value != "replace") return "Not a PHP choice: " + shown + " (the one choice is /php:replace)";
    options.phpReplace = true;
    return "";
  }
  if (name == "backup") {
    if (options.backup) return "Option given twice: " + shown;
    const AnsiString value =
        colon == std::wstring::npos ? AnsiString() : TrimText(WideToAnsi(argument.substr(colon + 1)));
    long number = 0;
    // At most nine digits keeps the number below 2^31, so atol cannot overflow a 32-bit long.
    // Signs and blanks inside are refused, and "007" is taken as 7.
    bool digits = !value.empty() && value.size() <= 9;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    if (digits) number = std::atol(value.c_str());
    // All zeros reads as 0 and is refused here.
    if (!digits || number < 1)
      return "Not a backup number: " + shown + " (write the N of marvolen<N>.xml, 1 or more, such as /backup:3)";
    options.backup = number;
    return "";
  }
  std::optional<AnsiString>* field = nullptr;
  for (const sFIELDOPTION& option : kFieldOptions)
    if (name == option.name) field = &(options.*option.field);
  if (!isRun && !field) return "Unknown option: " + shown;
  // At this point either isRun holds or field is set, so field is never null when it is read.
  if (isRun ? options.workflow != nullptr : field->has_value()) return "Option given twice: " + shown;
  if (colon == std::wstring::npos)
    return isRun ? "Missing workflow: " + shown + WorkflowChoice()
                 : "Missing value: " + shown + " (write " + shown + ":<value>)";

  // Taken before trimming, so the quote and code page checks also see the blanks around the value.
  const std::wstring wideValue = argument.substr(colon + 1);
  // Windows takes quotes off; one still inside was escaped on purpose or
  // typed by mistake, and no store number, address or path holds one.
  if (wideValue.find(L'"') != std::wstring::npos) return "Double quote inside the value: " + shown;
  const AnsiString value = TrimText(WideToAnsi(wideValue));
  // The tool works in code page 1253: a path it cannot spell it cannot open.
  if (AnsiToWide(WideToAnsi(wideValue)) != wideValue) return "Characters outside code page 1253: " + shown;
  // Blanks only, as in "/store:  ", trim down to empty.
  if (value.empty()) return isRun ? "Missing workflow: " + shown + WorkflowChoice() : "Empty value: " + shown;

  // Which option this is, is told by the address of the optional it fills.
  if (field == &options.ip && !IsDottedAddress(value))
    return "Not an IP address: " + shown + " (write four numbers of 0-255 joined by dots, such as 192.168.1.20)";
  if (field == &options.sha256) {
    std::string hex;
    AnsiString why;
    // The value is stored as typed; the parse only decides whether it is taken and gives the
    // reason when it is not.
    if (!ParseSha256Hex(value, hex, why)) return "Not a SHA-256 checksum: " + shown + " (" + why + ")";
  }
  // Anything that is not a field here is /run.
  if (field) {
    *field = value;
    return "";
  }
  // Null when no workflow has that name.
  options.workflow = WorkflowNamed(value);
  if (options.workflow) return "";
  return "Unknown workflow: " + shown + WorkflowChoice();
}

}  // namespace

bool sRUNOPTIONS::Unattended() const { return !help && error.empty() && workflow != nullptr; }

bool sRUNOPTIONS::Window() const {
  // Any option at all, even a bad one, keeps the window from opening.
  return !help && error.empty() && workflow == nullptr && !store && !ip && !zip && !report && !sha256 && !check &&
         !backup && !phpReplace;
}

sRUNOPTIONS ParseRunOptions(const wchar_t* commandLine) {
  sRUNOPTIONS options;
  std::vector<std::wstring> arguments;
  // This fails only when Windows cannot split the line; an empty line yields no arguments.
  if (!SplitArguments(commandLine, arguments)) {
    options.error = "The command line cannot be read";
    return options;
  }
  AnsiString firstField;  // the first field option, for a line without /run
  for (const std::wstring& argument : arguments) {
    // Looked for before the error skip, so a /? after a bad argument still counts.
    if (argument == L"/?") {
      options.help = true;
      continue;
    }
    // After the first bad argument, the rest are only scanned for /?.
    if (!options.error.empty()) continue;
    const sWORKFLOW* before = options.workflow;
    options.error = TakeArgument(argument, options);
    // A good argument that set no workflow set a field.
    if (options.error.empty() && options.workflow == before && firstField.empty()) firstField = WideToAnsi(argument);
  }
  // Help wins: a bad line with /? shows the usage and no error.
  if (options.help) options.error.clear();
  // For example "/store:12" alone gives "Option without /run: /store:12".
  if (options.error.empty() && !options.help && options.workflow == nullptr && !firstField.empty())
    options.error = "Option without /run: " + firstField + " (add /run:<workflow>)";
  // The table's own word is compared, so /run:restore also counts, because WorkflowNamed matched
  // it in any case.
  if (options.error.empty() && !options.help && options.backup &&
      !(options.workflow && AnsiString(options.workflow->word) == "RESTORE"))
    options.error = StrFormat("The option /backup:%ld belongs to /run:RESTORE", *options.backup);
  return options;
}

AnsiString RunUsage() {
  AnsiString workflows;
  for (const sWORKFLOW& workflow : Workflows())
    workflows += StrFormat("  %-18s\"%s\"\r\n", ("/run:" + AnsiString(workflow.word)).c_str(), workflow.caption);
  return "Usage: rondex-install.exe [/run:<workflow> [/store:<number>] [/ip:<address>] [/zip:<path>] "
         "[/sha256:<hex>] [/php:replace] [/backup:<n>] [/check] [/report:<path>]] [/?]\r\n"
         "Without arguments the window opens as ever. With /run the workflow of one of its buttons runs\r\n"
         "unattended, and the program ends when it is done:\r\n" +
         workflows +
         "  /store:<number>   the store number; without it, the one in the registry's GeoLocation\r\n"
         "  /ip:<address>     the back office's IP address; without it, the one in the parameter file\r\n"
         "  /zip:<path>       the PHP archive; without it, the window's first PHP archive choice\r\n"
         "  /sha256:<hex>     the PHP archive's SHA-256 (64 hexadecimal digits); without it, the file\r\n"
         "                    <archive>.sha256 beside the archive, when there is one; a different archive is not "
         "unpacked\r\n"
         "  /php:replace      a PHP runtime in C:\\php8 that differs from the archive is moved aside to\r\n"
         "                    C:\\php8.old-<date> (kept) and the archive installed; without it, such a runtime\r\n"
         "                    fails the step and nothing is run from it\r\n"
         "  /backup:<n>       for RESTORE: puts back marvolen<n>.xml; without it, the newest numbered backup\r\n"
         "  /check            changes nothing: each step says what it would do (a parameter file's change\r\n"
         "                    as a unified diff), and the exit code is the one the run would have\r\n"
         "  /report:<path>    also writes what each step did to <path>, as JSON (UTF-8), readable by\r\n"
         "                    administrators only; its folder must exist, be changeable by administrators\r\n"
         "                    only and lie on no link; only an earlier report there is replaced\r\n"
         "  /?                this text\r\n"
         "Names and workflows may be written in any case; quote a value with blanks: /zip:\"C:\\a b\\php.zip\"\r\n"
         "Exit codes: 0 every step succeeded; 1 a step failed, or was skipped because of an earlier result,\r\n"
         "the report could not be written, or the workflow guard was made by someone else; 2 bad command line\r\n"
         "or report target, or not run as an elevated administrator (nothing was done); 3 another Rondex\r\n"
         "install is running a workflow on this computer (nothing was done; try again later).\r\n";
}
