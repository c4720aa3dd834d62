#pragma once
// Real zip archives for the tests, written with minizip's zip interface.
#include <string>
#include <utility>
#include <vector>

#include "text/ansi_string.h"

struct sZIPITEM {
  std::string name;  // stored as given, bytes and all
  std::string data;
  bool compress = true;
};

bool BuildZip(const AnsiString& path, const std::vector<sZIPITEM>& items);
