// The find window's hits and their list order.
#include "foundrows.h"

#include <algorithm>
#include <limits>

#include "textorder.h"

namespace app::catalog {

// All four members are emptied, so the next Append takes its start folder afresh.
void FoundRows::Clear() {
  items_.clear();
  order_.clear();
  text_.clear();
  startFolder_.clear();
}

// Both strings of a hit are packed into the one text_ buffer, and the item keeps only their
// offsets and lengths. Lengths are capped at INT_MAX so they fit the int fields. The start folder
// comes from the first hit only; later hits' folders are ignored.
void FoundRows::Append(const ResultHit& hit) {
  constexpr qsizetype kMaxLength = std::numeric_limits<int>::max();
  if (items_.empty()) startFolder_ = hit.startFolder.toString();
  Item item;
  item.path = text_.size();
  item.pathLength = static_cast<int>(std::min(hit.path.size(), kMaxLength));
  text_.append(hit.path.left(item.pathLength));
  item.note = text_.size();
  item.noteLength = static_cast<int>(std::min(hit.note.size(), kMaxLength));
  text_.append(hit.note.left(item.noteLength));
  item.serial = hit.serial;
  item.date = hit.date;
  item.sizeKB = hit.sizeKB;
  item.code = hit.code;
  // A new hit goes to the end of the display order, even after a Sort.
  order_.push_back(static_cast<int>(items_.size()));
  items_.push_back(item);
}

// row is a display position, mapped through order_ to the stored item. It must lie within
// 0..Count()-1, because neither vector is bounds-checked.
ResultHit FoundRows::Hit(int row) const {
  const Item& item = items_[order_[row]];
  ResultHit hit;
  const QStringView text(text_);
  hit.path = text.mid(item.path, item.pathLength);
  hit.note = text.mid(item.note, item.noteLength);
  hit.startFolder = startFolder_;
  hit.serial = item.serial;
  hit.sizeKB = item.sizeKB;
  hit.date = item.date;
  hit.code = item.code;
  return hit;
}

QList<ResultRow> FoundRows::Rows() const {
  QList<ResultRow> rows;
  rows.reserve(Count());
  for (int row = 0; row < Count(); ++row) rows.append(Row(row));
  return rows;
}

// Reorders order_ by the texts of one column and returns moved, where moved[old display row] = new
// display row. Example with 3 rows, where TextOrder gives {2,0,1}: order becomes {order_[2],
// order_[0], order_[1]}, and moved is {1,2,0}.
std::vector<int> FoundRows::Sort(int column, bool descending) {
  const int n = Count();
  // The texts once per row, in the current order; then the rows are ordered by them.
  std::vector<QString> texts(n);
  for (int row = 0; row < n; ++row) texts[row] = Text(row, column);
  const std::vector<int> rows = TextOrder(texts, descending);
  std::vector<int> order(n), moved(n);
  for (int to = 0; to < n; ++to) {
    order[to] = order_[rows[to]];
    moved[rows[to]] = to;
  }
  order_ = std::move(order);
  return moved;
}

}  // namespace app::catalog
