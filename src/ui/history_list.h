// The history list's entries: each item shows its text elided to a bounded
// width (a keyword text of thousands of characters must not make the
// drop-down span the screen) and keeps the whole text as its entry.
#pragma once

#include <QString>

#include <string>
#include <vector>

class QComboBox;

namespace lumerith {

// Widest an item is shown, in average characters: twice the list's own width.
inline constexpr int HISTORY_ITEM_CHARS = 60;

// Replaces the items with `entries`, in order.
void set_history_entries(QComboBox* combo, const std::vector<std::string>& entries);
// The whole text of item `index` (empty for no item).
QString history_entry(const QComboBox* combo, int index);
// The index of the item whose whole text is `entry`, or -1.
int find_history_entry(const QComboBox* combo, const QString& entry);

}  // namespace lumerith
