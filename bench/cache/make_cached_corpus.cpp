// The scale test of the text cache: a folder of many documents whose text is
// already in the cache, without reading (or even writing) that many real
// documents first. Each file is a small stand-in with the extension of a
// cached format; its entry, stored under the file's real stamp, holds
// paragraphs of generated text, a few of them with the keyword. A search of
// the folder then replays every entry: what a warm search over that many
// documents costs.
//
//   make_cached_corpus OUT_DIR CACHE_FOLDER [--files N] [--kb K] [--seed S]
// Defaults: 100000 files of about 10 KB of text each (about 1 GB).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cache/sqlite_store.h"
#include "cache/text_cache.h"
#include "formats/formats.h"
#include "platform/file_stamp.h"
#include "results/search_wording.h"

using namespace lumerith;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_cached_corpus OUT_DIR CACHE_FOLDER [--files N] [--kb K] [--seed S]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const std::string cache_folder = argv[2];
    long files = 100000, kb = 10;
    unsigned seed = 7;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--files")
            files = std::atol(argv[i + 1]);
        else if (a == "--kb")
            kb = std::atol(argv[i + 1]);
        else if (a == "--seed")
            seed = static_cast<unsigned>(std::atol(argv[i + 1]));
    }
    const char* const words[] = {"報告",     "会議",   "予算", "資料",   "確認",    "担当",      "売上",
                                 "計画",     "契約",   "請求", "report", "meeting", "budget",    "invoice",
                                 "review",   "the",    "of",   "and",    "2025年",  "第3四半期", "お願いします。",
                                 "について", "です。", "東京", "大阪"};
    constexpr std::size_t WORDS = std::size(words);
    std::mt19937 random(seed);
    const auto store = open_sqlite_store(cache_folder, std::uint64_t{4} << 30);
    if (store->off()) {
        std::fprintf(stderr, "%s\n", store_trouble_line(store->off_reason()).c_str());
        return 1;
    }
    const Format& docx = *format_for("any.docx");
    const ReaderId id = *reader_id(docx);
    std::uint64_t text_bytes = 0;
    for (long f = 0; f < files; ++f) {
        // A hundred files to a folder, as shared folders hold them.
        const fs::path dir = out / ("dept_" + std::to_string(f / 100));
        if (f % 100 == 0) fs::create_directories(dir);
        const std::string path = (dir / ("doc_" + std::to_string(f) + ".docx")).string();
        std::ofstream(path, std::ios::binary) << "stand-in " << f;
        StoredFile entry;
        std::size_t bytes = 0;
        int paragraph = 0;
        while (bytes < static_cast<std::size_t>(kb) * 1024) {
            std::string text;
            while (text.size() < 400) {
                text += words[random() % WORDS];
                text += ' ';
            }
            // One paragraph in two hundred holds the keyword.
            if (random() % 200 == 0) text += "見積 ";
            bytes += text.size();
            entry.units.push_back({std::to_string(++paragraph) + "行目", std::move(text), {}});
        }
        text_bytes += bytes;
        const FileState s = *file_state(path);
        store->put({path, s.size, s.mtime_ns, s.ctime_ns, s.device, s.inode}, id, entry);
    }
    store->flush();
    const StoreStats st = store->stats();
    std::printf("%ld files, %llu bytes of text; cache: %llu entries, %llu bytes\n", files,
                static_cast<unsigned long long>(text_bytes), static_cast<unsigned long long>(st.entries),
                static_cast<unsigned long long>(st.bytes));
    return store->off() ? 1 : 0;
}
