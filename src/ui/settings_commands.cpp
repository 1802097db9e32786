// Opening the two settings windows. The buttons are wired; the windows come
// with their own work.
#include "app/file_search_app.h"

namespace lumerith {

void FileSearchApp::open_settings() {}

void FileSearchApp::open_overlay_settings() {}

}  // namespace lumerith
