// Rows sorted by the texts of a column.
#include "textorder.h"

#include <algorithm>
#include <numeric>

namespace app::catalog {

// Returns row indexes in sorted order, not the texts. The stable sort keeps equal texts in row
// order either way, e.g. {"b","a","b"} gives {1,0,2} ascending and {0,2,1} descending.
std::vector<int> TextOrder(const std::vector<QString>& texts, bool descending) {
  std::vector<int> rows(texts.size());
  std::iota(rows.begin(), rows.end(), 0);
  if (descending)
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return texts[b].compare(texts[a]) < 0; });
  else
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return texts[a].compare(texts[b]) < 0; });
  return rows;
}

}  // namespace app::catalog
