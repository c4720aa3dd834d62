#pragma once
// The technician starts the tool from wherever it was saved: a downloads
// folder, a USB stick, a share, all places where others may leave files.
// Before anything else runs, the current folder is taken out of the search
// for libraries loaded by name, and put after the system folders for
// SearchPath, so that nothing left there can run in an administrator's
// process.
void HardenLibrarySearch();
