#pragma once
// The items of an archive shaped like a PHP 8 distribution: a few large,
// barely compressible libraries, many compressible scripts, empty
// placeholders. The same every time, so figures of two runs compare.
#include <random>
#include <string>
#include <vector>

#include "tests/common/zip_builder.h"

inline std::vector<sZIPITEM> PhpLikeItems() {
  std::mt19937 random(8);
  std::vector<sZIPITEM> items;
  items.push_back({"php8/", ""});
  items.push_back({"php8/ext/", ""});
  for (int i = 0; i < 300; ++i) {
    sZIPITEM item;
    if (i % 10 == 0) {  // libraries: large, barely compressible
      item.name = "php8/ext/php_mod" + std::to_string(i) + ".dll";
      item.data.resize(400000 + (i % 7) * 50000);
      for (char& c : item.data) c = static_cast<char>(random());
    } else if (i % 10 == 1) {  // empty placeholders
      item.name = "php8/extras/empty" + std::to_string(i) + ".txt";
    } else {  // scripts and texts: compressible
      item.name = "php8/lib/file" + std::to_string(i) + ".php";
      for (int k = 0; k < 400 + i * 3; ++k) item.data += "<?php echo 'line " + std::to_string(k) + "'; ?>\n";
    }
    items.push_back(item);
  }
  return items;
}
