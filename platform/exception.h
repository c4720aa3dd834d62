#pragma once
// The form library's plain exception: a message and nothing else.
#include <stdexcept>

#include "text/ansi_string.h"

class Exception : public std::runtime_error {
 public:
  explicit Exception(const AnsiString& message) : std::runtime_error(message) {}
};
