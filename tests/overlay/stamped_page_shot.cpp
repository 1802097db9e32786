/*
 * Builds a sample memo as a PDF in a temporary folder, stamps it through the same overlay
 * functions the tests use, and renders the stamped file's first page to a PNG. The steps depend on
 * each other through files: the memo is written before stamping, and the result is reopened for
 * rendering. Failures become a message on the error stream and status 1.
 */
#include "stamped_page_shot.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "fonts_folder.h"
#include "mupdf/mupdf.h"
#include "overlay/stamp.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace lumerith::testing {

namespace {

// A short memo in Japanese, as offices stamp them.
std::vector<PdfPage> memo() {
    PdfPage page;
    // Appends to the page at a fixed left margin; y falls from one call to the next as the text
    // runs down the page.
    auto line = [&](const std::string& text, float size, float y, PdfFont font = PdfFont::japanese) {
        page.lines.push_back({.text = text, .x = 72, .y = y, .font = font, .size = size});
    };
    line("社内連絡", 22, 760);
    line("２０２５年４月１日　総務部", 11, 730);
    line("新しい文書管理規程について", 15, 690);
    line("各部署の皆様へ", 11, 655);
    line("４月より文書管理規程を改定します。改定点は次のとおりです。", 11, 630);
    line("１．保存期間の見直し（契約書は１０年、見積書は５年）", 11, 605);
    line("２．電子保存の原則化と紙原本の廃棄手順", 11, 585);
    line("３．社外秘文書の取り扱いと持ち出しの申請", 11, 565);
    line("保存期間の一覧", 13, 525);
    const char* rows[] = {"契約書・覚書　　　　　　１０年　　法務部", "見積書・請求書　　　　　５年　　経理部",
                          "議事録　　　　　　　　　３年　　各部署",   "人事関係書類　　　　　　７年　　人事部",
                          "設計図面・仕様書　　　　１０年　　技術部", "社内報・お知らせ　　　　１年　　総務部"};
    float y = 500;
    for (const char* row : rows) {
        line(row, 11, y);
        y -= 22;
    }
    // After six rows y is 500 - 6 * 22 = 368, so the closing lines sit at 358, 336 and 304 and
    // move along when rows are added.
    line("社外秘文書は施錠できる場所に保管し、持ち出す際は上長の承認を得てください。", 11, y - 10);
    line("電子データはパスワードを設定した共有フォルダに保存してください。", 11, y - 32);
    line("ご不明な点は総務部（内線１２３）までお問い合わせください。", 11, y - 64);
    line("Document Management Policy, rev. 2025-04", 9, 80, PdfFont::helvetica);
    return {page};
}

}  // namespace

int write_stamped_page(const std::string& png_path) {
    try {
        TempDir dir;
        const std::string source = dir.str() + "/社内連絡.pdf";
        write_pdf(source, memo());
#ifndef _WIN32
        // Has to exist before system_fonts() is called below, and stays in force until the try
        // block ends.
        const EnvVar no_windir("WINDIR", nullptr);
#endif
        const std::string output = overlay_output_path(source, "wm");
        apply_watermark_to_pdf(source, output, {.text = "社外秘", .font_family = "Noto Sans CJK JP", .fontsize = 96},
                               system_fonts());

        fz_context* ctx = mupdf::writing_context();
        const mupdf::PdfDocument doc = mupdf::open_pdf(ctx, output);
        using Pixmap = mupdf::Handle<fz_pixmap, fz_drop_pixmap>;
        // 1.25 times 72 dpi gives 90 dpi.
        const fz_matrix zoom = fz_scale(1.25f, 1.25f);
        const Pixmap pix(ctx, mupdf::call(ctx, [&] {
                             return fz_new_pixmap_from_page_number(ctx, &doc.get()->super, 0, zoom, fz_device_rgb(ctx),
                                                                   0);
                         }));
        const int w = fz_pixmap_width(ctx, pix.get()), h = fz_pixmap_height(ctx, pix.get());
        // This QImage only wraps the pixmap's memory, so pix must outlive it. RGB888 matches the
        // three bytes per pixel of a pixmap without alpha, and the stride is passed because rows
        // may be padded.
        QImage image(fz_pixmap_samples(ctx, pix.get()), w, h, fz_pixmap_stride(ctx, pix.get()), QImage::Format_RGB888);
        // copy() gives the image its own pixels before saving; save() reports failure by its
        // result and does not throw, hence the explicit check.
        if (!image.copy().save(QString::fromStdString(png_path), "PNG")) {
            std::cerr << "could not write " << png_path << "\n";
            return 1;
        }
        std::cout << "wrote " << png_path << " (" << w << "x" << h << ")\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "stamped page: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace lumerith::testing
