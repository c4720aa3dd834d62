#include "support/basics/version_compare.h"

#include "text/ansi_str_split.h"

int CompareVersions(const AnsiString& a, const AnsiString& b) {
  cANSISTRSPLIT pa(TrimText(a), "._-", 4);
  cANSISTRSPLIT pb(TrimText(b), "._-", 4);
  for (int i = 0; i < 4; ++i) {
    int x = ToIntDef(pa[i], 0);
    int y = ToIntDef(pb[i], 0);
    if (x < y) return -1;
    if (x > y) return 1;
  }
  return 0;
}
