/*
 * Fills a combo box with shortened texts and finds the full ones again. Lookups compare the stored
 * data and not the visible text, because two long entries can look alike once elided.
 */
#include "ui/history_list.h"

#include <QComboBox>
#include <QFontMetrics>

#include "ui/qt_text.h"
#include "ui/widgets.h"

namespace lumerith {

namespace {

// addItem stores its user data under this role, so the lookups must read the same one.
constexpr int ENTRY_ROLE = Qt::UserRole;

}  // namespace

void set_history_entries(QComboBox* combo, const std::vector<std::string>& entries) {
    combo->clear();
    const QFontMetrics metrics(combo->font());
    const int widest = average_chars(combo, HISTORY_ITEM_CHARS);
    for (const std::string& entry : entries) {
        const QString whole = q(entry);
        combo->addItem(metrics.elidedText(whole, Qt::ElideRight, widest), whole);
    }
}

QString history_entry(const QComboBox* combo, int index) {
    // A combo box with nothing selected has the index -1.
    if (index < 0 || index >= combo->count()) return {};
    return combo->itemData(index, ENTRY_ROLE).toString();
}

int find_history_entry(const QComboBox* combo, const QString& entry) {
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i, ENTRY_ROLE).toString() == entry) return i;
    }
    return -1;
}

}  // namespace lumerith
