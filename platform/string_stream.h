/*
 * Builds text by appending to one AnsiString. Each operator<< appends its argument and returns the
 * stream, so appends chain, and DataString gives the whole text so far. Numbers are written in
 * decimal.
 */
#pragma once
// A growable narrow text buffer with append operations for texts and numbers.
#include <cstdint>
#include <string>

#include "text/ansi_string.h"

class TStringStream {
 public:
  TStringStream() = default;
  explicit TStringStream(const AnsiString& text) : text_(text) {}

  const AnsiString& DataString() const { return text_; }
  void Clear() { text_.clear(); }
  bool Empty() const { return text_.empty(); }

  TStringStream& operator<<(const AnsiString& text) {
    text_ += text;
    return *this;
  }
  TStringStream& operator<<(const char* text) {
    // A null pointer appends nothing.
    if (text) text_ += text;
    return *this;
  }
  TStringStream& operator<<(char c) {
    // A char is appended as a character, not its number: '7' adds "7", not "55".
    text_ += c;
    return *this;
  }
  TStringStream& operator<<(int v) {
    text_ += std::to_string(v);
    return *this;
  }
  TStringStream& operator<<(long v) {
    text_ += std::to_string(v);
    return *this;
  }
  TStringStream& operator<<(long long v) {
    text_ += std::to_string(v);
    return *this;
  }
  TStringStream& operator<<(unsigned v) {
    text_ += std::to_string(v);
    return *this;
  }
  TStringStream& operator<<(unsigned long v) {
    text_ += std::to_string(v);
    return *this;
  }
  TStringStream& operator<<(unsigned long long v) {
    text_ += std::to_string(v);
    return *this;
  }
  TStringStream& operator<<(double v) {
    // %g gives at most six significant digits: 0.5 becomes "0.5", and 1234567.0 becomes
    // "1.23457e+06".
    text_ += StrFormat("%g", v);
    return *this;
  }

 private:
  AnsiString text_;
};
