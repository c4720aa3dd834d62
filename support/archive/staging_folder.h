#pragma once
// A folder inside a target folder where work is assembled before it is moved
// into the target in one go, so that a step failing half-way leaves nothing
// of itself in the target. Each run has a folder of its own, the name given
// with a suffix of the run, held open for its whole life: another run at the
// same time leaves it alone, and one left by a process that died (held by
// nobody) is found and removed by the next. Paths are used in their "\\?\"
// form, so entries with paths longer than MAX_PATH are moved and removed too.
#include <windows.h>

#include <string>

class cSTAGINGFOLDER {
 public:
  cSTAGINGFOLDER(const std::wstring& target, const std::wstring& name);
  // Removes the staging folder with whatever is still in it.
  ~cSTAGINGFOLDER();
  cSTAGINGFOLDER(const cSTAGINGFOLDER&) = delete;
  cSTAGINGFOLDER& operator=(const cSTAGINGFOLDER&) = delete;

  // Removes leftover folders of the name (any suffix) that no living run
  // holds, and makes this run's folder, empty, and holds it. Only SYSTEM and
  // the administrators may change the folder and what is made in it (the
  // users may read and run it), also after Commit has moved it.
  // False with the Windows error code when it cannot.
  bool Create(DWORD& error);
  // The staging folder's full path.
  const std::wstring& Path() const { return path; }
  // Moves every entry of the staging folder into the target, each as one
  // rename that replaces nothing and merges into nothing: what is in the
  // target under one of the names (a folder, a file, a link a user made
  // there while the work was assembled) is never changed. Then nothing stays
  // moved, and false with ERROR_ALREADY_EXISTS and the name in clash.
  // Otherwise false with the Windows error code of the first move that
  // failed, what moved before it moved back.
  bool Commit(DWORD& error, std::wstring* clash = nullptr);

 private:
  void Release();

  std::wstring target;  // "\\?\" form, ending in '\'
  std::wstring name;
  std::wstring path;  // "\\?\" form of the staging folder
  // Open, without sharing deletion, while the folder exists: it marks the
  // folder as this living run's.
  HANDLE held = INVALID_HANDLE_VALUE;
};

// Deletes a folder with everything in it (read-only files included), without
// following links; a "\\?\" path reaches entries of any length.
bool RemoveFolderTree(const std::wstring& path);
