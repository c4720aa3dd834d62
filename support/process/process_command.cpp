#include "support/process/process_command.h"

AnsiString QuoteArgument(const AnsiString& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == AnsiString::npos) return argument;
  AnsiString quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each stands for half of
    // its doubled self, and one more makes the quote a character.
    if (c == '"') quoted.append(backslashes * 2 + 1, '\\');
    else quoted.append(backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  // Before the closing quote, too.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

bool IsFullPath(const AnsiString& path) {
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' && slash(path[2]))
    return true;
  return path.size() > 2 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
}

AnsiString sPROCESSCOMMAND::Line() const {
  // The program's own word is read up to the next blank or quote, with no
  // escapes: a path holds no quote, so quotes around it are all it needs.
  AnsiString line = program.find_first_of(" \t") == AnsiString::npos ? program : "\"" + program + "\"";
  for (const AnsiString& argument : arguments) line += " " + QuoteArgument(argument);
  return line;
}

AnsiString sPROCESSCOMMAND::Problem() const {
  if (!IsFullPath(program)) return "the program is not named by its full path";
  if (program.find('"') != AnsiString::npos) return "the program's path holds a double quote";
  return "";
}
