#pragma once
// Small questions and actions on files and folders by code page 1253 path.
#include <windows.h>

#include <string>

#include "text/ansi_string.h"

bool FileExists(const AnsiString& path);
bool DirectoryExists(const AnsiString& path);
// Creates the folder with every missing parent; true when it exists afterwards.
bool ForceDirectories(const AnsiString& path);
// Holds nothing but "." and ".."; a folder that cannot be listed counts as empty.
bool FolderIsEmpty(const AnsiString& path);

// The "\\?\" form of a path, made absolute first: "\\?\C:\dir\file" or
// "\\?\UNC\server\share\file". Windows' file calls take a path in this form
// at any length, where the plain form stops at MAX_PATH. A path already in
// this form stays as it is.
std::wstring LongPathForm(const std::wstring& path);

// The plain form of a "\\?\" path, for a person to read: "C:\dir\file",
// "\\server\share\file". Any other path stays as it is.
std::wstring PlainPathForm(const std::wstring& path);

// Text that no other run uses at this moment and this run uses once: the
// process id and a counter of this process ("1a2b-7").
std::wstring RunUniqueSuffix();

// Makes a new empty file folder\<prefix><RunUniqueSuffix()>.tmp that did not
// exist before (create-new, so no other file is ever replaced; a name that is
// taken is passed over, a bounded number of times). Its path, or "" with the
// Windows error code. GetTempFileNameW is not used: it needs a MAX_PATH
// buffer, and Wine writes past it for a long folder.
std::wstring CreateUniqueFile(const std::wstring& folder, const wchar_t* prefix, DWORD& error);

// Where the open file or folder really is ("\\\\?\\C:\\real\\name": links and
// short names resolved); Vista and later only, "" before or when unknown.
std::wstring FinalPathOf(HANDLE h);

// Whether the file at path leads elsewhere: a symbolic link (its reparse
// point), or a file whose real place, where Windows tells it, is not its
// folder's under its own name (how Wine shows a Unix link). leadsTo says
// where, when known. A link on the folder's way is not the file's: it is
// followed, as for any file in that folder.
bool FileIsLink(const std::wstring& path, std::wstring& leadsTo);
