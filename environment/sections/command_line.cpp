/*
 * Splits a command text into words with a three-state scan: between words, in a plain word, and in
 * a quoted word. SplitCommandWords runs that split, then dequotes and trims the first four words
 * into a fixed array.
 */
#include "environment/sections/command_line.h"

int SplitCommandLine(const AnsiString& text, std::vector<AnsiString>& words) {
  words.clear();
  const AnsiString line = TrimText(text);
  enum { Between, Plain, Quoted } state = Between;
  AnsiString word;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const bool blank = c == ' ' || c == '\t';
    switch (state) {
      case Between:
        if (blank) break;
        word.clear();
        if (c == '"') {
          state = Quoted;
        } else {
          word += c;
          state = Plain;
        }
        break;
      case Plain:
        if (blank) {
          words.push_back(word);
          state = Between;
        } else {
          word += c;
        }
        break;
      case Quoted: {
        // A quote closes only before a blank, a tab or the end, so "a"b c" yields the single word
        // a"b c.
        const bool closes = c == '"' && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t');
        if (closes) {
          words.push_back(word);
          state = Between;
        } else {
          word += c;
        }
        break;
      }
    }
  }
  // A word still open at the end is kept, even with its quote unclosed. The trim above means
  // trailing blanks add no empty word.
  if (state != Between && !word.empty()) words.push_back(word);
  return static_cast<int>(words.size());
}

namespace {
// The text up to the matching closing quote, a doubled quote standing for one.
AnsiString Dequote(const AnsiString& word) {
  // Starts after the opening quote; anything after the first lone quote is dropped.
  AnsiString out;
  for (size_t i = 1; i < word.size(); ++i) {
    if (word[i] == '"') {
      if (i + 1 < word.size() && word[i + 1] == '"') {
        out += '"';
        ++i;
        continue;
      }
      break;
    }
    out += word[i];
  }
  return out;
}
}  // namespace

std::array<AnsiString, 4> SplitCommandWords(const AnsiString& text) {
  std::vector<AnsiString> words;
  SplitCommandLine(text, words);
  std::array<AnsiString, 4> first;
  for (size_t i = 0; i < first.size() && i < words.size(); ++i) {
    AnsiString w = words[i];
    // A word still starting with a quote comes from doubled quotes: ""abc"" splits to "abc", which
    // Dequote turns into abc.
    if (!w.empty() && w[0] == '"') w = Dequote(w);
    first[i] = TrimText(w);
  }
  return first;
}
