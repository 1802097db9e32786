/*
 * Builds the menu and returns pointers to it and its actions, connecting nothing.
 */
#include "ui/row_menu.h"

#include <QAction>
#include <QMenu>

#include "ui/qt_text.h"
#include "ui/row_texts.h"

namespace lumerith {

RowMenu make_row_menu(QWidget* parent) {
    RowMenu m;
    // `parent` owns the menu and the menu its actions, so the pointers die with `parent`.
    m.menu = new QMenu(parent);
    m.menu->setObjectName(QStringLiteral("rowMenu"));
    m.open = m.menu->addAction(q(row_texts::MENU_OPEN));
    m.open_folder = m.menu->addAction(q(row_texts::MENU_OPEN_FOLDER));
    m.menu->addSeparator();
    m.copy_paths = m.menu->addAction(q(row_texts::MENU_COPY_PATHS));
    return m;
}

}  // namespace lumerith
