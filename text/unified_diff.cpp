#include "text/unified_diff.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> Lines(const std::string& text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.emplace_back(text.data() + start, next - start);
    start = next;
  }
  return lines;
}

enum class eEDIT { kSame, kRemove, kAdd };
struct sEDIT {
  eEDIT kind;
  size_t a, b;  // the line's index in before (kSame, kRemove) and after (kSame, kAdd)
};

// Myers' shortest edit script over the lines between the common start and
// end. Its trace grows with the number of differences times the lines; past
// kMaxEdits differences the middle is given as removed and added whole,
// which is still a true diff, only a longer one.
constexpr long kMaxEdits = 1000;

std::vector<sEDIT> Middle(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b, size_t a0,
                          size_t a1, size_t b0, size_t b1) {
  const long n = static_cast<long>(a1 - a0), m = static_cast<long>(b1 - b0);
  std::vector<sEDIT> edits;
  auto whole = [&] {
    for (size_t i = a0; i < a1; ++i) edits.push_back({eEDIT::kRemove, i, b0});
    for (size_t j = b0; j < b1; ++j) edits.push_back({eEDIT::kAdd, a1, j});
    return edits;
  };
  const long max = std::min(n + m, kMaxEdits);
  const long offset = max + 1;
  std::vector<long> v(2 * static_cast<size_t>(max) + 3, 0);
  std::vector<std::vector<long>> trace;
  long found = -1;
  for (long d = 0; d <= max && found < 0; ++d) {
    trace.push_back(v);
    for (long k = -d; k <= d; k += 2) {
      long x =
          (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1] : v[offset + k - 1] + 1;
      long y = x - k;
      while (x < n && y < m && a[a0 + x] == b[b0 + y]) ++x, ++y;
      v[offset + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return whole();
  // Back from the end along the trace.
  long x = n, y = m;
  std::vector<sEDIT> reversed;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& prev = trace[d];
    const long k = x - y;
    const bool down = k == -d || (k != d && prev[offset + k - 1] < prev[offset + k + 1]);
    const long prevK = down ? k + 1 : k - 1;
    const long prevX = prev[offset + prevK], prevY = prevX - prevK;
    while (x > prevX + (down ? 0 : 1) && y > prevY + (down ? 1 : 0)) {
      --x, --y;
      reversed.push_back({eEDIT::kSame, a0 + x, b0 + y});
    }
    if (down) reversed.push_back({eEDIT::kAdd, a0 + x, b0 + --y});
    else reversed.push_back({eEDIT::kRemove, a0 + --x, b0 + y});
  }
  while (x > 0 && y > 0) {
    --x, --y;
    reversed.push_back({eEDIT::kSame, a0 + x, b0 + y});
  }
  edits.assign(reversed.rbegin(), reversed.rend());
  return edits;
}

std::string Range(size_t start, size_t count) {
  // A hunk's start is 1-based; an empty side names the line before it.
  const size_t first = count == 0 ? start : start + 1;
  return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

void Append(std::string& out, char mark, std::string_view line) {
  out += mark;
  out.append(line.data(), line.size());
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(const std::string& before, const std::string& after, const std::string& fromName,
                        const std::string& toName, int context) {
  if (before == after) return "";
  const auto a = Lines(before), b = Lines(after);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  std::vector<sEDIT> edits;
  for (size_t i = 0; i < head; ++i) edits.push_back({eEDIT::kSame, i, i});
  for (const sEDIT& e : Middle(a, b, head, a.size() - tail, head, b.size() - tail)) edits.push_back(e);
  for (size_t t = tail; t > 0; --t) edits.push_back({eEDIT::kSame, a.size() - t, b.size() - t});

  std::string out = "--- " + fromName + "\n+++ " + toName + "\n";
  const size_t ctx = static_cast<size_t>(std::max(context, 0));
  // Each hunk runs from ctx unchanged lines before a change to ctx after
  // the last change that follows within 2*ctx unchanged lines of the one before.
  size_t i = 0, previousEnd = 0;
  while (i < edits.size()) {
    if (edits[i].kind == eEDIT::kSame) {
      ++i;
      continue;
    }
    const size_t start = std::max(i >= ctx ? i - ctx : 0, previousEnd);
    size_t lastChange = i;
    for (size_t j = i; j < edits.size() && j - lastChange <= 2 * ctx; ++j)
      if (edits[j].kind != eEDIT::kSame) lastChange = j;
    const size_t end = std::min(edits.size(), lastChange + 1 + ctx);
    size_t aCount = 0, bCount = 0;
    std::string body;
    for (size_t e = start; e < end; ++e) {
      const sEDIT& edit = edits[e];
      if (edit.kind != eEDIT::kAdd) ++aCount;
      if (edit.kind != eEDIT::kRemove) ++bCount;
      if (edit.kind == eEDIT::kSame) Append(body, ' ', a[edit.a]);
      else if (edit.kind == eEDIT::kRemove) Append(body, '-', a[edit.a]);
      else Append(body, '+', b[edit.b]);
    }
    out += "@@ -" + Range(edits[start].a, aCount) + " +" + Range(edits[start].b, bCount) + " @@\n" + body;
    i = previousEnd = end;
  }
  return out;
}
