#include "ocr/ocr.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "ocr/engine.h"
#include "platform/paths.h"
#include "platform/thread_exit.h"

namespace lumerith::ocr {

namespace {
std::string language_path(const std::string& folder, std::string_view file) {
    return join_native(folder, std::string(file));
}

// Tesseract's own file reading takes narrow paths, which on Windows are not
// UTF-8: the language files come through this reader instead.
bool read_language_file(const char* filename, std::vector<char>* data) {
    std::ifstream in(fs_path(filename), std::ios::binary);
    if (!in) return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::optional<std::string> missing_language_file(const std::string& folder) {
    for (std::string_view file : LANGUAGE_FILES) {
        const std::string path = language_path(folder, file);
        if (!regular_file_exists(path)) return path;
    }
    return std::nullopt;
}

// The engine's table, or MissingData when it does not load.
const LumerithOcrTable& engine() {
    std::string why;
    const LumerithOcrTable* table = engine_table(&why);
    if (!table) throw MissingData(why);
    return *table;
}

// What the engine gave back, freed by the engine once read.
struct Result : LumerithOcrResult {
    const LumerithOcrTable& table;
    explicit Result(const LumerithOcrTable& t) : LumerithOcrResult{}, table(t) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() {
        table.free_text(text);
        table.free_text(message);
    }
    // Throws what the engine's `outcome` stands for; false when cancelled.
    bool check(int outcome, const char* otherwise) const {
        const char* why = message ? message : otherwise;
        switch (outcome) {
            case LUMERITH_OCR_DONE: return true;
            case LUMERITH_OCR_CANCELLED: return false;
            case LUMERITH_OCR_NO_MEMORY: throw std::bad_alloc();
            case LUMERITH_OCR_NO_DATA: throw MissingData(why);
            default: throw Failure(why);
        }
    }
};

struct EngineFree {
    const LumerithOcrTable* table;
    void operator()(LumerithOcrEngine* e) const noexcept { table->drop_engine(e); }
};
using EngineHandle = std::unique_ptr<LumerithOcrEngine, EngineFree>;

EngineHandle make_engine(const std::string& folder, const char* languages) {
    const LumerithOcrTable& table = engine();
    Result result(table);
    LumerithOcrEngine* made = nullptr;
    const int outcome = table.make_engine(folder.c_str(), languages, read_language_file, &made, &result);
    EngineHandle engine(made, EngineFree{&table});
    if (outcome == LUMERITH_OCR_NO_DATA || (outcome == LUMERITH_OCR_DONE && !made))
        throw MissingData("the language data in " + folder + " does not load");
    result.check(outcome, "the language data does not load");
    return engine;
}

// This thread's engines, made from one folder's data at their first use.
struct Engines {
    std::string folder;
    EngineHandle horizontal{nullptr, {}};  // jpn+eng
    EngineHandle vertical{nullptr, {}};    // jpn_vert, made only for a vertical page

    LumerithOcrEngine* get(const std::string& from, bool vert) {
        if (from != folder) {
            horizontal.reset();
            vertical.reset();
            folder = from;
        }
        EngineHandle& e = vert ? vertical : horizontal;
        if (!e) {
            if (std::optional<std::string> missing = missing_language_file(from))
                throw MissingData("the language data " + *missing + " is missing");
            e = make_engine(from, vert ? "jpn_vert" : "jpn+eng");
        }
        return e.get();
    }
};
// Made at a thread's first page and given back when the thread ends, through
// at_thread_exit: a thread_local object with a destructor would run after
// mingw-w64 has freed the thread's storage.
thread_local Engines* this_threads_engines = nullptr;

Engines& thread_engines() {
    if (!this_threads_engines) {
        auto made = std::make_unique<Engines>();
        at_thread_exit([](void* e) { delete static_cast<Engines*>(e); }, made.get());
        this_threads_engines = made.release();
    }
    return *this_threads_engines;
}

// The page as 8-bit grey without alpha, at PAGE_DPI or as much of it as
// MAX_PAGE_PIXELS allows.
mupdf::Handle<fz_pixmap, fz_drop_pixmap> render_grey(fz_context* ctx, fz_page* page, int& dpi) {
    const fz_rect box = mupdf::call(ctx, [&] { return fz_bound_page(ctx, page); });
    const double w = std::max(1.0, double(box.x1 - box.x0)), h = std::max(1.0, double(box.y1 - box.y0));
    double scale = PAGE_DPI / 72.0;
    const double pixels = w * h * scale * scale;
    if (pixels > double(MAX_PAGE_PIXELS)) scale *= std::sqrt(double(MAX_PAGE_PIXELS) / pixels);
    dpi = std::max(1, static_cast<int>(std::lround(scale * 72.0)));
    const fz_matrix ctm = fz_scale(float(scale), float(scale));
    return {ctx, mupdf::call(ctx, [&] { return fz_new_pixmap_from_page(ctx, page, ctm, fz_device_gray(ctx), 0); })};
}

// The sorted triple of each column of three rows, on [x0, x0 + N): a fixed
// count, so that the compiler does N at once.
template <std::size_t N>
void sort_columns(const unsigned char* a, const unsigned char* b, const unsigned char* c, unsigned char* lo,
                  unsigned char* mid, unsigned char* hi, std::size_t x0) {
    for (std::size_t k = 0; k < N; ++k) {
        const std::size_t x = x0 + k;
        const unsigned char l = std::min(a[x], b[x]), u = std::max(a[x], b[x]);
        lo[x] = std::min(l, c[x]);
        hi[x] = std::max(u, c[x]);
        mid[x] = std::max(l, std::min(u, c[x]));
    }
}

// The median of each 3x3 neighbourhood centred on [x0, x0 + N), from its
// three columns' sorted triples: the middle of the largest low, the middle
// middle and the smallest high, which is exactly the median of the nine.
template <std::size_t N>
void column_medians(const unsigned char* lo, const unsigned char* mid, const unsigned char* hi, unsigned char* out,
                    std::size_t x0) {
    const auto middle = [](unsigned char p, unsigned char q, unsigned char r) {
        return std::max(std::min(p, q), std::min(std::max(p, q), r));
    };
    for (std::size_t k = 0; k < N; ++k) {
        const std::size_t x = x0 + k;
        const unsigned char l = std::max(std::max(lo[x - 1], lo[x]), lo[x + 1]);
        const unsigned char u = std::min(std::min(hi[x - 1], hi[x]), hi[x + 1]);
        out[x] = middle(l, u, middle(mid[x - 1], mid[x], mid[x + 1]));
    }
}

// The median of each pixel's 3x3 neighbourhood, in place: the specks of a
// scanner or a fax go, strokes two pixels wide or more stay (a page is read
// at 300 dpi, where the thinnest stroke of small print is wider).
void despeckle(unsigned char* samples, int w, int h, int stride) {
    if (w < 3 || h < 3) return;
    constexpr std::size_t AT_ONCE = 32;
    const auto n = static_cast<std::size_t>(w);
    std::vector<unsigned char> above(samples, samples + n), here(n), lo(n), mid(n), hi(n);
    for (int y = 1; y + 1 < h; ++y) {
        unsigned char* row = samples + std::size_t(y) * std::size_t(stride);
        const unsigned char* below = row + stride;
        std::copy_n(row, n, here.begin());
        std::size_t x = 0;
        for (; x + AT_ONCE <= n; x += AT_ONCE)
            sort_columns<AT_ONCE>(above.data(), here.data(), below, lo.data(), mid.data(), hi.data(), x);
        for (; x < n; ++x) sort_columns<1>(above.data(), here.data(), below, lo.data(), mid.data(), hi.data(), x);
        for (x = 1; x + AT_ONCE + 1 <= n; x += AT_ONCE)
            column_medians<AT_ONCE>(lo.data(), mid.data(), hi.data(), row, x);
        for (; x + 1 < n; ++x) column_medians<1>(lo.data(), mid.data(), hi.data(), row, x);
        above.swap(here);
    }
}

struct PictureFree {
    const LumerithOcrTable* table;
    void operator()(LumerithOcrPicture* p) const noexcept { table->drop_picture(p); }
};
using PictureHandle = std::unique_ptr<LumerithOcrPicture, PictureFree>;

// Recognises `picture` with `engine` into `reading`; false when cancelled.
bool recognise(LumerithOcrEngine* engine, const LumerithOcrPicture* picture, const std::atomic<bool>* cancel,
               bool find_direction, Reading& reading) {
    const LumerithOcrTable& table = ocr::engine();
    Result result(table);
    if (!result.check(table.recognise(engine, picture, cancel, find_direction ? 1 : 0, &result),
                      "the recognition of the page failed"))
        return false;
    if (find_direction) reading.vertical = result.vertical != 0;
    reading.text = result.text ? mupdf::valid_utf8(result.text) : std::string();
    return true;
}
}  // namespace

std::optional<std::string> missing_data(const std::string& folder) { return missing_language_file(folder); }

std::optional<std::string> engine_unavailable() {
    std::string why;
    if (!engine_table(&why)) return why;
    return std::nullopt;
}

std::string engine_id(const std::string& folder) {
    if (missing_data(folder) || engine_unavailable()) return {};
    std::string id = std::string("tesseract ") + engine().version();
    for (std::string_view file : LANGUAGE_FILES) {
        std::error_code ec;
        const std::filesystem::path p = fs_path(language_path(folder, file));
        const auto size = std::filesystem::file_size(p, ec);
        const auto time = std::filesystem::last_write_time(p, ec);
        id += "; " + std::string(file) + ' ' + std::to_string(size) + ' ' +
              std::to_string(time.time_since_epoch().count());
    }
    return id;
}

std::optional<Reading> read_page(fz_context* ctx, fz_page* page, const std::string& folder,
                                 const std::atomic<bool>* cancel) {
    LumerithOcrEngine* horizontal = thread_engines().get(folder, false);
    if (cancel && cancel->load()) return std::nullopt;
    const LumerithOcrTable& table = engine();
    PictureHandle picture(nullptr, PictureFree{&table});
    {  // MuPDF's picture goes once the engine has its own
        int dpi = PAGE_DPI;
        const auto pix = render_grey(ctx, page, dpi);
        fz_pixmap* p = pix.get();
        const int w = fz_pixmap_width(ctx, p), h = fz_pixmap_height(ctx, p);
        const int stride = static_cast<int>(fz_pixmap_stride(ctx, p));
        unsigned char* samples = fz_pixmap_samples(ctx, p);
        if (w <= 0 || h <= 0 || !samples) throw Failure("the page has no picture to read");
        despeckle(samples, w, h, stride);
        const LumerithOcrGrey grey{samples, w, h, stride, dpi};
        Result result(table);
        LumerithOcrPicture* made = nullptr;
        const int outcome = table.make_picture(&grey, &made, &result);
        picture.reset(made);
        result.check(outcome, "the picture of the page cannot be made");
        if (!picture) throw Failure("the picture of the page cannot be made");
    }
    Reading reading;
    if (!recognise(horizontal, picture.get(), cancel, true, reading)) return std::nullopt;
    if (reading.vertical && !recognise(thread_engines().get(folder, true), picture.get(), cancel, false, reading))
        return std::nullopt;
    reading.text = tidy_text(reading.text);
    return reading;
}

}  // namespace lumerith::ocr
