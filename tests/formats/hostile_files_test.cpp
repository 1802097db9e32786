// Files that would stop a search: names that are no regular file, and
// documents whose work grows with how often they refer to one part. Each
// reader ends them with one failure of their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/readers.h"
#include "formats/unreadable.h"
#include "support/hostile_builder.h"
#include "support/office_builder.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

class UnitTexts final : public UnitSink {
public:
    bool on_unit(const TextUnit& u) override {
        if (!is_pause(u)) units.emplace_back(u.text);
        return true;
    }
    void on_failure(const FileFailure& f) noexcept override { failure = f; }

    std::vector<std::string> units;
    std::optional<FileFailure> failure;
};

struct Read {
    std::vector<std::string> units;
    std::optional<FileFailure> failure;
};

// Reads the file with the reader its name chooses, as the search does: a
// reader may hand its failure to the sink or throw it.
Read read_file_with(const std::string& path, WorkBudget budget = WORK_BUDGET) {
    UnitTexts sink;
    try {
        reader_for(path)(path, sink, {.budget = budget});
    } catch (...) {
        sink.failure = failure_of_current(path, "search");
    }
    return {std::move(sink.units), std::move(sink.failure)};
}

#ifndef _WIN32
TEST(HostileFiles, ANameThatIsNoRegularFileFailsAtOnceInEveryReader) {
    TempDir d;
    for (const char* ext : {".txt", ".csv", ".pdf", ".docx", ".doc", ".xlsx", ".xls", ".pptx", ".ppt"}) {
        SCOPED_TRACE(ext);
        const std::string device = d.str() + "/null" + ext;
        fs::create_symlink("/dev/null", device);
        const std::string folder = d.mkdir(std::string("folder") + ext);
        for (const std::string& path : {device, folder}) {
            const Read r = read_file_with(path);
            EXPECT_THAT(r.units, ::testing::IsEmpty()) << path;
            ASSERT_TRUE(r.failure) << path;
            EXPECT_EQ(r.failure->kind, FailureKind::unreadable) << path;
            EXPECT_EQ(r.failure->detail, "the file cannot be read: it is not a regular file") << path;
            EXPECT_FALSE(r.failure->transient) << path;
        }
    }
}

TEST(HostileFiles, ALinkToARegularFileIsStillFollowed) {
    TempDir d;
    const std::string real_text = d.create("real/a.txt", "KEY\n");
    const std::string real_docx = d.str() + "/real/a.docx";
    testing::write_zip(real_docx, testing::docx_package(testing::docx_paragraph("KEY")));
    for (const std::string& target : {real_text, real_docx}) {
        const std::string link = d.str() + "/link" + fs::path(target).extension().string();
        fs::create_symlink(target, link);
        const Read r = read_file_with(link);
        EXPECT_FALSE(r.failure) << link << ": " << r.failure->detail;
        EXPECT_THAT(r.units, ::testing::Contains(::testing::HasSubstr("KEY"))) << link;
    }
}
#endif

// Each document is read whole under the usual budget, and stops with one
// failure of its own under a budget below its work.
TEST(HostileFiles, WorkThatGrowsWithReferencesEndsOnTheBudget) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        WorkBudget small;
        std::size_t units;  // read under the usual budget
    } cases[] = {
        {"forms.pdf",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << testing::nested_forms_pdf(4, 10, "KEY"); },
         {.text_bytes_read = WORK_BUDGET.text_bytes_read,
          .inflated_bytes = WORK_BUDGET.inflated_bytes,
          .pdf_work = 20'000},
         1},
        {"empty_forms.pdf",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << testing::nested_forms_pdf(4, 10, ""); },
         {.text_bytes_read = WORK_BUDGET.text_bytes_read,
          .inflated_bytes = WORK_BUDGET.inflated_bytes,
          .pdf_work = 5'000},
         1},
        {"pages.pdf",
         [](const std::string& p) {
             std::ofstream(p, std::ios::binary) << testing::shared_content_pdf(40, 4096, "KEY");
         },
         {.text_bytes_read = WORK_BUDGET.text_bytes_read,
          .inflated_bytes = WORK_BUDGET.inflated_bytes,
          .pdf_work = 20'000},
         40},
        {"sheets.xlsx",
         [](const std::string& p) { testing::write_zip(p, testing::shared_sheet_xlsx(50, 20'000, "KEY")); },
         {.text_bytes_read = WORK_BUDGET.text_bytes_read, .inflated_bytes = 200'000, .pdf_work = WORK_BUDGET.pdf_work},
         0},
        {"slides.pptx",
         [](const std::string& p) { testing::write_zip(p, testing::shared_slide_pptx(400, 1, "KEY")); },
         {.text_bytes_read = WORK_BUDGET.text_bytes_read, .inflated_bytes = 50'000, .pdf_work = WORK_BUDGET.pdf_work},
         400},
        {"lines.txt",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(100'000, 'x'); },
         {.text_bytes_read = 50'000, .inflated_bytes = WORK_BUDGET.inflated_bytes, .pdf_work = WORK_BUDGET.pdf_work},
         1},
    };
    TempDir d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d.str() + "/" + c.name;
        c.make(path);

        const Read whole = read_file_with(path);
        EXPECT_FALSE(whole.failure) << whole.failure->detail;
        if (c.units) {
            EXPECT_EQ(whole.units.size(), c.units);
        }

        const Read cut = read_file_with(path, c.small);
        ASSERT_TRUE(cut.failure);
        EXPECT_EQ(cut.failure->kind, FailureKind::too_large);
        EXPECT_THAT(cut.failure->detail, ::testing::StartsWith("the file is too large to search: "));
        EXPECT_EQ(cut.failure->detail.find('\n'), std::string::npos);
        // A later version may allow more: the verdict is never kept.
        EXPECT_TRUE(cut.failure->transient);
        EXPECT_LT(cut.units.size(), whole.units.size());
    }
}

// A long document does work in step with its size: past the fixed bound, each
// byte of its file allows more, so that only work out of all proportion to
// the file stops the reading.
TEST(HostileFiles, ALongPdfIsAllowedWorkInStepWithItsSize) {
    TempDir d;
    const std::string path = d.str() + "/long.pdf";
    std::vector<testing::PdfPage> pages;
    for (int i = 0; i < 2000; ++i)
        pages.push_back(testing::text_page({"page " + std::to_string(i) + " KEY and more words"}));
    testing::write_pdf(path, pages);
    WorkBudget fixed_only = WORK_BUDGET;
    fixed_only.pdf_work = 2'000;
    fixed_only.pdf_work_per_byte = 0;
    const Read cut = read_file_with(path, fixed_only);
    ASSERT_TRUE(cut.failure);
    EXPECT_EQ(cut.failure->kind, FailureKind::too_large);

    WorkBudget in_step = fixed_only;
    in_step.pdf_work_per_byte = WORK_BUDGET.pdf_work_per_byte;
    const Read whole = read_file_with(path, in_step);
    EXPECT_FALSE(whole.failure) << whole.failure->detail;
    EXPECT_EQ(whole.units.size(), 2000u);

    // Forms drawing forms do far more than their few bytes allow.
    const std::string forms = d.str() + "/forms.pdf";
    std::ofstream(forms, std::ios::binary) << testing::nested_forms_pdf(4, 10, "KEY");
    WorkBudget small_in_step = in_step;
    small_in_step.pdf_work = 20'000;
    const Read forms_cut = read_file_with(forms, small_in_step);
    ASSERT_TRUE(forms_cut.failure);
    EXPECT_EQ(forms_cut.failure->kind, FailureKind::too_large);
}

}  // namespace
}  // namespace lumerith
