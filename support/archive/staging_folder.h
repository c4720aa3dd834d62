#pragma once
// A folder inside a target folder where work is assembled before it is moved
// into the target in one go, so that a step failing half-way leaves nothing
// of itself in the target.
//
// Every run assembles inside one container, <target>\<name>, which the tool
// makes so that only SYSTEM and the administrators may create anything in it
// and checks on every run before use (its owner, its list, not a link): the
// target may be a drive's root, where every user may make folders and links,
// and nothing such a user made or changed is ever written into, followed or
// removed. Inside it each run has a folder of its own, held open for its
// whole life: another run at the same time leaves it alone, and one left by a
// process that died (held by nobody) is removed by the next. Paths are used
// in their "\\?\" form, so entries with paths longer than MAX_PATH are moved
// and removed too.
#include <windows.h>

#include <string>

#include "text/ansi_string.h"

class cSTAGINGFOLDER {
 public:
  cSTAGINGFOLDER(const std::wstring& target, const std::wstring& name);
  // Removes the run's folder with whatever is still in it; the container stays.
  ~cSTAGINGFOLDER();
  cSTAGINGFOLDER(const cSTAGINGFOLDER&) = delete;
  cSTAGINGFOLDER& operator=(const cSTAGINGFOLDER&) = delete;

  // Makes the container when it is missing, checks it, removes what dead
  // runs left in it, and makes this run's folder, empty, and holds it. Only
  // SYSTEM and the administrators may change the folder and what is made in
  // it (the users may read and run it), also after Commit has moved it.
  // False with the Windows error code when it cannot, and with problem (when
  // given) saying why in one line when the container is not used:
  // "<container> is a link (...): it is not used", "<container> can be
  // changed by users who are not administrators (...): it is not used".
  bool Create(DWORD& error, AnsiString* problem = nullptr);
  // The run's folder's full path.
  const std::wstring& Path() const { return path; }
  // Gives every entry of the run's folder the protected admin-only list,
  // then moves each into the target as one rename that replaces and merges
  // into nothing: what is in the target under one of the names (a folder, a
  // file, a link a user made there while the work was assembled) is never
  // changed. Then nothing stays moved, and false with ERROR_ALREADY_EXISTS
  // and the name in clash. Otherwise false with the Windows error code of
  // the first call that failed, what moved before it moved back.
  bool Commit(DWORD& error, std::wstring* clash = nullptr);

 private:
  void Release();

  std::wstring target;     // "\\?\" form, ending in '\'
  std::wstring container;  // "\\?\" form: target + name
  std::wstring path;       // "\\?\" form of this run's folder, in the container
  // Open, without sharing deletion, while the folder exists: it marks the
  // folder as this living run's.
  HANDLE held = INVALID_HANDLE_VALUE;
};

// Deletes a file or a folder with everything in it (read-only files
// included). Each entry is opened without following a link and deleted
// through that handle; a link is removed itself where Windows shows it as
// one, and otherwise left, never entered. A "\\?\" path reaches entries of
// any length. False when anything of it is still there.
bool RemoveFolderTree(const std::wstring& path);
