// The six overlay commands: the watermark, the template, or both, on the
// selected rows' PDFs (saved, the first copy opened) or on all listed PDFs
// (saved, printed and logged), over the working copies of the overlay settings.
#include <initializer_list>
#include <utility>

#include "app/file_search_app.h"
#include "overlay/overlay_check.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "platform/shell.h"
#include "printing/print_batch.h"
#include "printing/print_log.h"
#include "storage/stored_file.h"
#include "ui/dialogs.h"
#include "ui/overlay_texts.h"

namespace lumerith {

namespace {

// Puts the values into a text's {name} places in one pass, so that a value
// holding braces (a watermark text "{font}", say) stays as it is.
std::string fill(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '{') {
            for (const auto& [name, value] : values) {
                if (text.substr(i).starts_with(name)) {
                    out += value;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

WatermarkOptions watermark_options(const OverlaySettings& s) {
    return {s.wm_text, s.wm_font_family, s.wm_fontsize, s.wm_pos_x_pct, s.wm_pos_y_pct};
}

TemplateOptions template_options(const OverlaySettings& s) {
    return {s.overlay_template_path, s.overlay_offset_x, s.overlay_offset_y};
}

// The print log's mode of each kind's all-rows command.
const char* print_mode(OverlayKind kind) {
    switch (kind) {
        case OverlayKind::watermark: return print_modes::WATERMARK_ALL;
        case OverlayKind::template_overlay: return print_modes::TEMPLATE_ALL;
        case OverlayKind::watermark_and_template: break;
    }
    return print_modes::WATERMARK_TEMPLATE_ALL;
}

// PDFs: existing files, each once, in row order; ".PDF" counts too.
std::vector<std::string> pdfs_among(std::vector<std::string> paths) {
    std::vector<std::string> pdfs;
    for (std::string& path : paths)
        if (file_extension(path) == ".pdf") pdfs.push_back(std::move(path));
    return pdfs;
}

// The settings this command uses, as lumerith-stamp checks them: a value not
// set is a warning, a template that is gone an error. False: refused, said.
bool settings_usable(Dialogs& dialogs, OverlayKind kind, const OverlaySettings& s,
                     const overlay_texts::CommandTexts& t) {
    const OverlayRefusal refusal = check_overlay(kind, watermark_options(s), template_options(s));
    if (refusal == OverlayRefusal::none) return true;
    const std::string text = refusal_box_text(refusal, s.overlay_template_path);
    if (refusal == OverlayRefusal::template_missing) {
        dialogs.error(t.title, text);
    } else {
        dialogs.warning(t.title, text);
    }
    return false;
}

std::string question_text(const overlay_texts::CommandTexts& t, std::size_t pdf_count, const OverlaySettings& s) {
    return fill(t.question, {{"{count}", std::to_string(pdf_count)},
                             {"{text}", s.wm_text},
                             {"{font}", s.wm_font_family},
                             {"{template}", s.overlay_template_path},
                             {"{dx}", format_real(s.overlay_offset_x)},
                             {"{dy}", format_real(s.overlay_offset_y)}});
}

struct Stamped {
    std::vector<std::string> outputs;
    std::vector<std::string> failed;
};

// A failure is listed and the next PDF goes on. The settings are read again
// for each file.
Stamped stamp_each(const std::vector<std::string>& pdfs, OverlayKind kind, const OverlaySettings& settings) {
    Stamped stamped;
    for (const std::string& pdf : pdfs) {
        try {
            stamped.outputs.push_back(
                stamp_pdf(pdf, kind, watermark_options(settings), template_options(settings), system_fonts()));
        } catch (...) {
            report_current_failure("stamping " + pdf);
            stamped.failed.push_back(pdf);
        }
    }
    return stamped;
}

// Selected rows: open the first copy, then say how it went.
void open_first_copy(Shell& shell, Dialogs& dialogs, const Stamped& stamped, const overlay_texts::CommandTexts& t) {
    if (!stamped.outputs.empty()) {
        try {
            shell.open(stamped.outputs.front());
        } catch (...) {
            report_current_failure("opening " + stamped.outputs.front());
        }
    }
    if (!stamped.failed.empty()) {
        dialogs.warning(t.title, t.failures + joined_lines(stamped.failed));
    } else {
        dialogs.information(t.done_title, fill(t.done, {{"{count}", std::to_string(stamped.outputs.size())}}));
    }
}

// All rows: print every copy, log them, one closing box in every case.
void print_every_copy(Shell& shell, Dialogs& dialogs, const PrintLogBatch& batch, const Stamped& stamped,
                      const overlay_texts::CommandTexts& t) {
    const std::vector<std::string> print_failed = print_and_log(shell, stamped.outputs, batch);
    std::string text = fill(t.result_line, {{"{count}", std::to_string(stamped.outputs.size())}});
    if (!stamped.failed.empty()) text += "\n\n" + std::string(t.failure_heading) + "\n" + joined_lines(stamped.failed);
    if (!print_failed.empty())
        text += "\n\n" + std::string(overlay_texts::PRINT_ERROR_HEADING) + "\n" + joined_lines(print_failed);
    dialogs.information(t.title, text);
}

}  // namespace

void FileSearchApp::run_overlay_command(OverlayKind kind, bool all_rows, const overlay_texts::CommandTexts& t) {
    const std::vector<ResultRow> rows = all_rows ? shown_rows() : selected_rows();
    if (rows.empty()) {
        dialogs_.information(t.title, t.no_rows);
        return;
    }
    const std::vector<std::string> pdfs = pdfs_among(_collect_paths_from_items(rows));
    if (pdfs.empty()) {
        dialogs_.information(t.title, t.no_pdf);
        return;
    }
    if (!settings_usable(dialogs_, kind, overlay_settings_, t)) return;
    if (!dialogs_.ask_yes_no(t.question_title, question_text(t, pdfs.size(), overlay_settings_))) return;

    const Stamped stamped = stamp_each(pdfs, kind, overlay_settings_);
    if (all_rows) {
        print_every_copy(shell_, dialogs_, print_log_batch(print_mode(kind)), stamped, t);
    } else {
        open_first_copy(shell_, dialogs_, stamped, t);
    }
}

void FileSearchApp::add_watermark_to_selected_pdfs() {
    run_overlay_command(OverlayKind::watermark, false, overlay_texts::WATERMARK_SELECTED);
}
void FileSearchApp::overlay_template_on_selected_pdfs() {
    run_overlay_command(OverlayKind::template_overlay, false, overlay_texts::TEMPLATE_SELECTED);
}
void FileSearchApp::add_watermark_and_template_to_selected_pdfs() {
    run_overlay_command(OverlayKind::watermark_and_template, false, overlay_texts::BOTH_SELECTED);
}
void FileSearchApp::add_watermark_and_print_all_pdfs() {
    run_overlay_command(OverlayKind::watermark, true, overlay_texts::WATERMARK_ALL);
}
void FileSearchApp::overlay_template_and_print_all_pdfs() {
    run_overlay_command(OverlayKind::template_overlay, true, overlay_texts::TEMPLATE_ALL);
}
void FileSearchApp::add_watermark_and_template_and_print_all_pdfs() {
    run_overlay_command(OverlayKind::watermark_and_template, true, overlay_texts::BOTH_ALL);
}

}  // namespace lumerith
