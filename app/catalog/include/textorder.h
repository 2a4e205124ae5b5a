// The order of a list's rows sorted by the texts of one column, as the lists show them.
#pragma once

#include <QString>

#include <vector>

namespace app::catalog {

// The rows' new order (the old row at each new place) when sorted by their texts, compared
// exactly (case-sensitive, unit by unit), ascending or descending; rows with equal texts keep
// their order.
std::vector<int> TextOrder(const std::vector<QString>& texts, bool descending);

}  // namespace app::catalog
