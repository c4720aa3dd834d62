#pragma once
// Replacing a file so that its path only ever holds the old file whole or the
// new one whole, whatever happens half-way (a crash, a full disk, a program
// holding the file open): the new content goes to a temporary file in the
// same folder, is flushed to the disk, and only then takes the old file's
// place. The parameter file is saved this way, and so is the run report.
#include <functional>
#include <string>

#include "platform/streams.h"
#include "text/ansi_string.h"

// Writes the whole content into the stream; false (or an exception) when it
// could not. The stream raises EStreamError when the disk refuses bytes.
using SafeSaveWriter = std::function<bool(TStream& out)>;

// Saves what write gives at path. The folder must exist; a read-only file is
// not replaced. An existing file keeps its attributes and, where this process
// may, its owner and access list. On false error says why, in one line, and
// the file at path is as it was. Temporary files of saves that died in the
// same folder are removed first.
bool SaveFileSafely(const AnsiString& path, const SafeSaveWriter& write, AnsiString& error);
bool SaveFileSafely(const AnsiString& path, const std::string& bytes, AnsiString& error);

// Deletes <stem>*.tmp in the folder: what a save killed half-way left. A file
// that another run holds open, or that was written within the last hour (a
// living save may let go of its file for a moment), stays.
void RemoveSaveLeftovers(const std::wstring& folder, const wchar_t* stem);
