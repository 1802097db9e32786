// The window side of the PDF overlay. The buttons are wired; the commands come
// with the overlay subsystem.
#include "app/file_search_app.h"

namespace lumerith {

void FileSearchApp::add_watermark_to_selected_pdfs() {}

void FileSearchApp::overlay_template_on_selected_pdfs() {}

void FileSearchApp::add_watermark_and_template_to_selected_pdfs() {}

void FileSearchApp::add_watermark_and_print_all_pdfs() {}

void FileSearchApp::overlay_template_and_print_all_pdfs() {}

void FileSearchApp::add_watermark_and_template_and_print_all_pdfs() {}

}  // namespace lumerith
