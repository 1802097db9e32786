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

}  // namespace

void FileSearchApp::run_overlay_command(OverlayKind kind, bool all_rows, const overlay_texts::CommandTexts& t) {
    const std::vector<ResultRow> rows = all_rows ? shown_rows() : selected_rows();
    if (rows.empty()) {
        dialogs_.information(t.title, t.no_rows);
        return;
    }
    // PDFs: existing files, each once, in row order; ".PDF" counts too.
    std::vector<std::string> pdfs;
    for (std::string& path : _collect_paths_from_items(rows))
        if (file_extension(path) == ".pdf") pdfs.push_back(std::move(path));
    if (pdfs.empty()) {
        dialogs_.information(t.title, t.no_pdf);
        return;
    }
    // The settings this command uses, as lumerith-stamp checks them: a value
    // not set is a warning, a template that is gone an error.
    const OverlaySettings& s = overlay_settings_;
    const OverlayRefusal refusal = check_overlay(kind, watermark_options(s), template_options(s));
    if (refusal != OverlayRefusal::none) {
        const std::string text = refusal_box_text(refusal, s.overlay_template_path);
        if (refusal == OverlayRefusal::template_missing) {
            dialogs_.error(t.title, text);
        } else {
            dialogs_.warning(t.title, text);
        }
        return;
    }
    const std::string question = fill(t.question, {{"{count}", std::to_string(pdfs.size())},
                                                   {"{text}", s.wm_text},
                                                   {"{font}", s.wm_font_family},
                                                   {"{template}", s.overlay_template_path},
                                                   {"{dx}", format_real(s.overlay_offset_x)},
                                                   {"{dy}", format_real(s.overlay_offset_y)}});
    if (!dialogs_.ask_yes_no(t.question_title, question)) return;

    // A failure is listed and the next PDF goes on. The settings are read
    // again for each file.
    std::vector<std::string> outputs, failed;
    for (const std::string& pdf : pdfs) {
        try {
            outputs.push_back(stamp_pdf(pdf, kind, watermark_options(overlay_settings_),
                                        template_options(overlay_settings_), system_fonts()));
        } catch (...) {
            report_current_failure("stamping " + pdf);
            failed.push_back(pdf);
        }
    }

    // Selected rows: open the first copy, then say how it went.
    if (!all_rows) {
        if (!outputs.empty()) {
            try {
                shell_.open(outputs.front());
            } catch (...) {
                report_current_failure("opening " + outputs.front());
            }
        }
        if (!failed.empty()) {
            dialogs_.warning(t.title, t.failures + joined_lines(failed));
        } else {
            dialogs_.information(t.done_title, fill(t.done, {{"{count}", std::to_string(outputs.size())}}));
        }
        return;
    }

    // All rows: print every copy, log them, one closing box in every case.
    const std::vector<std::string> print_failed = print_and_log(shell_, outputs, print_log_batch(print_mode(kind)));
    std::string text = fill(t.result_line, {{"{count}", std::to_string(outputs.size())}});
    if (!failed.empty()) text += "\n\n" + std::string(t.failure_heading) + "\n" + joined_lines(failed);
    if (!print_failed.empty())
        text += "\n\n" + std::string(overlay_texts::PRINT_ERROR_HEADING) + "\n" + joined_lines(print_failed);
    dialogs_.information(t.title, text);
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
