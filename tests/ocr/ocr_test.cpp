// Recognition of pictures of text: the known words of each kind of scan come
// back, the text reads as the page shows it, a cancel stops a page part way,
// and missing language data says so.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mupdf/mupdf.h"
#include "ocr/engine.h"
#include "ocr/ocr.h"
#include "platform/ocr_data.h"
#include "platform/paths.h"
#include "support/scan_builder.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::GreyPage;
using testing::Scan;
using testing::TempDir;

TEST(TidyText, JoinsJapaneseAndKeepsLinesAsThePageShowsThem) {
    const struct {
        const char* raw;
        const char* tidy;
    } cases[] = {
        {"見 積 書\n", "見積書\n"},
        {"請求 書 invoice No. 12\n", "請求書 invoice No. 12\n"},
        {"ABC  DEF \n", "ABC  DEF\n"},
        {"第 1 章\n", "第 1 章\n"},  // a digit between is no Japanese
        {"「 社 外 秘 」 。\n", "「社外秘」。\n"},
        {"\n\n一 行\n二 行\n\n\n\n三 行\n\n", "一行\n二行\n\n三行\n"},
        {"  先 頭\r\n", "先頭\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ocr::tidy_text(c.raw), c.tidy) << c.raw;
}

// Reads page `index` of the picture document at `path`.
ocr::Reading read_reading(const std::string& path, int index = 0) {
    fz_context* ctx = mupdf::reading_context();
    const mupdf::Document doc = mupdf::open_document(ctx, path);
    const mupdf::Page page = mupdf::load_page(ctx, doc.get(), index);
    std::optional<ocr::Reading> r = ocr::read_page(ctx, page.get(), ocr_data_folder());
    EXPECT_TRUE(r.has_value());
    return r ? *r : ocr::Reading{};
}
std::string read_picture(const std::string& path, int index = 0) { return read_reading(path, index).text; }

const std::vector<std::string> LINES = {"見積書 社外秘", "金額は請求書に", "invoice total 4096", "東京都港区の本社"};
const std::vector<std::string> WORDS = {"見積書", "社外秘", "請求書", "invoice", "4096", "港区", "本社"};

// A page full of small print, whose lines are long for their spacing: turned
// by a degree or two, each line crosses into the next one's height.
const std::vector<std::string> SMALL_PRINT = {
    "見積書の金額について営業部の山田様より連絡がありました",
    "請求書番号の内容に誤りがあったため再発行いたします",
    "次回の打ち合わせは本社三階の第一会議室で行います",
    "納品書と契約書の控えを品質管理課まで返送してください",
    "invoice total 4096 yen including tax for March",
    "東京都港区の本社にて予算案の承認をお願いします",
    "出張報告と在庫一覧は月末までに総務部へ共有します",
    "発注書の写しを購買課の佐藤さんに回覧してください",
    "議事録は開発センターの鈴木さんが作成します",
    "大阪営業所の高橋さんから社外秘の資料が届きました",
};
const std::vector<std::string> SMALL_PRINT_WORDS = {
    "見積書", "営業部", "山田",         "請求書",   "再発行",     "本社三階", "第一会議室",
    "納品書", "契約書", "品質管理課",   "invoice",  "4096",       "March",    "港区",
    "予算案", "承認",   "出張報告",     "在庫一覧", "総務部",     "発注書",   "購買課",
    "回覧",   "議事録", "開発センター", "鈴木",     "大阪営業所", "社外秘",   "資料"};

TEST(OcrRead, KnownWordsOfEachKindOfScan) {
    const struct {
        const char* name;
        Scan scan;
        const std::vector<std::string>& lines = LINES;
        const std::vector<std::string>& words = WORDS;
    } scans[] = {
        {"clean", {}},
        {"noisy", {.noise = 2}},
        {"skewed", {.skew_degrees = -1.5f}},
        {"150 dpi", {.dpi = 150}},
        {"small print turned +2", {.skew_degrees = 2, .size = 8}, SMALL_PRINT, SMALL_PRINT_WORDS},
        {"small print turned -2", {.skew_degrees = -2, .size = 8}, SMALL_PRINT, SMALL_PRINT_WORDS},
    };
    TempDir dir;
    for (const auto& s : scans) {
        const std::string pdf = dir.str() + "/scan.pdf";
        testing::write_image_pdf(pdf, {testing::scan_lines(s.lines, s.scan)});
        const std::string text = read_picture(pdf);
        for (const std::string& word : s.words)
            EXPECT_NE(text.find(word), std::string::npos) << s.name << ": " << word << " not in\n" << text;
    }
}

TEST(OcrRead, VerticalPageAndImageFiles) {
    TempDir dir;
    const std::vector<std::string> columns = {"見積書を送付", "社外秘の資料"};
    const GreyPage vertical = testing::scan_lines(columns, {.vertical = true});
    const std::string png = dir.str() + "/vertical.png";
    testing::write_png(png, vertical);
    const ocr::Reading reading = read_reading(png);
    EXPECT_TRUE(reading.vertical);
    const std::string& text = reading.text;
    for (const char* word : {"見積書", "送付", "社外秘", "資料"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " not in\n" << text;

    // Each page of a TIFF of several.
    const std::string tiff = dir.str() + "/fax.tiff";
    testing::write_tiff(tiff, {testing::scan_lines({"invoice 2027"}), testing::scan_lines({"東京都港区の本社"})});
    EXPECT_NE(read_picture(tiff, 0).find("invoice"), std::string::npos);
    EXPECT_NE(read_picture(tiff, 1).find("本社"), std::string::npos);
}

TEST(OcrRead, CancelStopsWithinThePage) {
    TempDir dir;
    std::vector<std::string> many;
    for (int i = 0; i < 14; ++i) many.push_back("見積書の金額と請求書の日付");
    const std::string pdf = dir.str() + "/long.pdf";
    testing::write_image_pdf(pdf, {testing::scan_lines(many, {.dpi = 600})});
    fz_context* ctx = mupdf::reading_context();
    const mupdf::Document doc = mupdf::open_document(ctx, pdf);
    const mupdf::Page page = mupdf::load_page(ctx, doc.get(), 0);
    // The engines of this thread made, and the page readable as a whole.
    ASSERT_TRUE(ocr::read_page(ctx, page.get(), ocr_data_folder()).has_value());

    std::atomic<bool> cancel{false};
    // Set early in the page, long before Tesseract can have read its lines
    // however quick the machine (a busy one only reads slower): the reading
    // gives up there and says so.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        cancel = true;
    });
    const std::optional<ocr::Reading> r = ocr::read_page(ctx, page.get(), ocr_data_folder(), &cancel);
    stopper.join();
    EXPECT_FALSE(r.has_value());
}

TEST(OcrRead, MissingLanguageDataIsSaid) {
    TempDir dir;
    EXPECT_EQ(ocr::missing_data(dir.str()), join_native(dir.str(), "jpn.traineddata"));
    EXPECT_EQ(ocr::engine_id(dir.str()), "");
    EXPECT_EQ(ocr::missing_data(ocr_data_folder()), std::nullopt);
    EXPECT_NE(ocr::engine_id(ocr_data_folder()).find("tesseract 5"), std::string::npos);

    const std::string pdf = dir.str() + "/scan.pdf";
    testing::write_image_pdf(pdf, {testing::scan_lines({"invoice"})});
    fz_context* ctx = mupdf::reading_context();
    const mupdf::Document doc = mupdf::open_document(ctx, pdf);
    const mupdf::Page page = mupdf::load_page(ctx, doc.get(), 0);
    EXPECT_THROW(ocr::read_page(ctx, page.get(), dir.str()), ocr::MissingData);
}

#if !defined(_WIN32)
// The engine is a module found by its file name; one that does not load, or
// is not the engine, is said in one line naming it and the loader's reason.
TEST(OcrEngine, TheModuleLoadsAndAnotherFileIsRefusedWithItsReason) {
    std::string why;
    const LumerithOcrTable* table = ocr::engine_table(&why);
    ASSERT_NE(table, nullptr) << why;
    EXPECT_EQ(std::string(table->version()).substr(0, 2), "5.");

    TempDir dir;
    const std::string not_a_module = dir.create("liblumerith_ocr_engine.so", std::string(256, 'x'));
    const struct {
        std::string module;
        const char* reason;
    } cases[] = {
        {"liblumerith_no_such_engine.so", "cannot open shared object file"},
        {not_a_module, "invalid ELF header"},
        {"libc.so.6", "undefined symbol: lumerith_ocr_table"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(ocr::engine_table(&reason, c.module.c_str()), nullptr) << c.module;
        EXPECT_TRUE(reason.starts_with("the OCR engine " + c.module + " does not load: ")) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // The usual module is still there for the pages to come.
    EXPECT_EQ(ocr::engine_table(&why), table);
}
#endif

}  // namespace
}  // namespace lumerith
