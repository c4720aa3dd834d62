#pragma once
// Small questions and actions on files and folders by code page 1253 path.
#include "support/ansi_string.h"

bool FileExists(const AnsiString& path);
bool DirectoryExists(const AnsiString& path);
// Creates the folder with every missing parent; true when it exists afterwards.
bool ForceDirectories(const AnsiString& path);
// Holds nothing but "." and ".."; a folder that cannot be listed counts as empty.
bool FolderIsEmpty(const AnsiString& path);
