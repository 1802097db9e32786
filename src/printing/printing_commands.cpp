// The window side of printing. The buttons are wired; the commands come with
// the printing subsystem.
#include "app/file_search_app.h"

namespace lumerith {

void FileSearchApp::print_selected_files() {}

void FileSearchApp::print_all_files() {}

}  // namespace lumerith
