// The print half's file list and folder tree as data.
#include "printviews.h"

#include <algorithm>

#include "textorder.h"

namespace app::catalog {

QStringList ListColumnTitles() {
  return {QStringLiteral("Name"),
          QStringLiteral("Location"),
          QStringLiteral("Size"),
          QStringLiteral("Modified"),
          QStringLiteral("Type"),
          QString(),
          QString(),
          QString()};
}

QStringList ListColumnTexts(const ListingItem& item) {
  QStringList texts;
  for (int c = 0; c < kListColumnCount; ++c) texts.append(ListColumnText(item, c));
  return texts;
}

QString ListColumnText(const ListingItem& item, int column) {
  switch (column) {
    case 0: return item.text;
    case 1: return item.folder;
    case 2: return item.size;
    case 3: return item.date;
    case 4: return item.type;
    default: return QString();
  }
}

int PrintListView::ToggleColumnSort(int column) {
  if (column < 0 || column >= kListColumnCount) return -1;
  sortOrders_[column] = sortOrders_[column] == 0 ? 1 : 0;
  return sortOrders_[column];
}

void PrintListView::SortBy(int column) {
  if (column < 0 || column >= kListColumnCount) return;
  sortColumn_ = column;
  std::vector<QString> texts;
  texts.reserve(items_.size());
  for (const Item& i : items_) texts.push_back(ListColumnText(i.item, column));
  const std::vector<int> order = TextOrder(texts, sortOrders_[column] == 1);
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int from : order) sorted.push_back(std::move(items_[from]));
  items_ = std::move(sorted);
}

void PrintListView::Finish() {
  if (sortColumn_ >= 0) SortBy(sortColumn_);
}

void PrintListView::UncheckAll() {
  for (Item& i : items_) i.checked = false;
}

void PrintTreeView::AddRoot(const QString& text, int image) {
  Clear();
  nodes_.push_back(Node{text, image, false, -1, {}});
  keys_.insert(QStringLiteral("R"), 0);
}

bool PrintTreeView::AddNode(const QString& parentKey, const QString& key, const QString& text, int image) {
  const auto parent = keys_.constFind(parentKey);
  if (parent == keys_.constEnd()) return false;
  if (!key.isEmpty() && keys_.contains(key)) return false;
  const int index = static_cast<int>(nodes_.size());
  nodes_.push_back(Node{text, image, false, *parent, {}});
  nodes_[*parent].children.push_back(index);
  if (!key.isEmpty()) keys_.insert(key, index);
  return true;
}

namespace {

// A node's sort key: its text ignoring case, as the catalog orders names (each UTF-16 unit
// upper-cased), so that a level lists as the browser's tree lists it.
QString SortKey(const QString& text) {
  QString key = text;
  for (QChar& c : key)
    if (!c.isSurrogate()) c = c.toUpper();
  return key;
}

}  // namespace

void PrintTreeView::Finish() {
  // Every level keeps its children sorted; equal names stay in the walk's order. Each key is
  // made once, so the whole tree sorts in O(n log n).
  std::vector<QString> keys;
  keys.reserve(nodes_.size());
  for (const Node& n : nodes_) keys.push_back(SortKey(n.text));
  for (Node& n : nodes_) {
    if (n.children.size() < 2) continue;
    std::stable_sort(n.children.begin(), n.children.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
  }
}

void PrintTreeView::Clear() {
  nodes_.clear();
  keys_.clear();
}

void PrintTreeView::SetChecked(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(nodes_.size())) return;
  nodes_[index].checked = checked;
  CheckChildren(index, checked);
}

void PrintTreeView::CheckChildren(int parent, bool checked) {
  // Iterative: a deep tree does not exhaust the stack.
  std::vector<int> pending{parent};
  while (!pending.empty()) {
    const int n = pending.back();
    pending.pop_back();
    for (int child : nodes_[n].children) {
      nodes_[child].checked = checked;
      pending.push_back(child);
    }
  }
}

}  // namespace app::catalog
