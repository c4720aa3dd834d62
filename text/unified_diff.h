#pragma once
// The difference of two texts as a unified diff, the form `diff -u` and git
// print: a "--- a/<name>" and "+++ b/<name>" header, then hunks of changed
// lines with a few unchanged lines around them. Lines end at "\n"; a "\r"
// before it stays part of the line.
#include <string>

// "" when the texts are equal.
std::string UnifiedDiff(const std::string& before, const std::string& after, const std::string& fromName,
                        const std::string& toName, int context = 3);
