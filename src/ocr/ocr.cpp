#include "ocr/ocr.h"

#include <allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "platform/thread_exit.h"

#if defined(__GNUC__) && !defined(_WIN32)
// Present when the Tesseract of the system was built with OpenMP (Debian's
// is); the Windows build's is not.
extern "C" void omp_set_max_active_levels(int) __attribute__((weak));
#else
static void (*const omp_set_max_active_levels)(int) = nullptr;
#endif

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

// Leptonica speaks on the error stream of its own accord; the program keeps
// that stream to one line per failed file.
void silence_leptonica() {
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

std::unique_ptr<tesseract::TessBaseAPI> make_engine(const std::string& folder, const char* languages) {
    silence_leptonica();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's messages go nowhere ("/dev/null" is its own word for that, on every system).
    const std::vector<std::string> names{"debug_file"};
    const std::vector<std::string> values{"/dev/null"};
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    if (api->Init(path.c_str(), 0, languages, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false,
                  read_language_file) != 0)
        throw MissingData("the language data in " + folder + " does not load");
    api->SetPageSegMode(tesseract::PSM_AUTO);
    return api;
}

// This thread's engines, made from one folder's data at their first use.
struct Engines {
    std::string folder;
    std::unique_ptr<tesseract::TessBaseAPI> horizontal;  // jpn+eng
    std::unique_ptr<tesseract::TessBaseAPI> vertical;    // jpn_vert, made only for a vertical page

    tesseract::TessBaseAPI& get(const std::string& from, bool vert) {
        if (from != folder) {
            horizontal.reset();
            vertical.reset();
            folder = from;
        }
        std::unique_ptr<tesseract::TessBaseAPI>& e = vert ? vertical : horizontal;
        if (!e) {
            if (std::optional<std::string> missing = missing_data(from))
                throw MissingData("the language data " + *missing + " is missing");
            e = make_engine(from, vert ? "jpn_vert" : "jpn+eng");
        }
        return *e;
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
        // The search reads one file per thread already: Tesseract's own
        // threads for each page (as many as the machine has, whatever it is
        // told per thread) would only compete with the other readers. No
        // level of parallel work is active on this thread: each runs on it.
        if (omp_set_max_active_levels) omp_set_max_active_levels(0);
    }
    return *this_threads_engines;
}

bool cancelled(void* flag, int /*words*/) {
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed);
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

struct PixFree {
    void operator()(Pix* p) const noexcept { pixDestroy(&p); }
};
using PixHandle = std::unique_ptr<Pix, PixFree>;

// The grey samples as Leptonica's picture, for its straightening and for Tesseract.
PixHandle to_pix(const unsigned char* samples, int w, int h, int stride, int dpi) {
    PixHandle pix(pixCreate(w, h, 8));
    if (!pix) throw Failure("the picture of the page is too large to read");
    l_uint32* data = pixGetData(pix.get());
    const auto wpl = static_cast<std::size_t>(pixGetWpl(pix.get()));
    for (int y = 0; y < h; ++y)
        std::memcpy(data + std::size_t(y) * wpl, samples + std::size_t(y) * std::size_t(stride), std::size_t(w));
    // Leptonica keeps each word's pixels most significant byte first.
    pixEndianByteSwap(pix.get());
    pixSetResolution(pix.get(), dpi, dpi);
    return pix;
}

// The page turned straight when its lines run askew: Tesseract's own layout
// loses whole lines of a page turned by a degree or two. Leptonica finds the
// angle from the lines' profile on a black-and-white copy a quarter the
// size; a page it is unsure of, or one within a tenth of a degree, stays as
// it is. The turned page is grown to keep its corners.
PixHandle straightened(PixHandle pix) {
    constexpr float LEAST_DEGREES = 0.1f, LEAST_CONFIDENCE = 3.0f;
    const PixHandle ink(pixThresholdToBinary(pix.get(), 130));
    float degrees = 0, confidence = 0;
    if (!ink || pixFindSkewSweepAndSearch(ink.get(), &degrees, &confidence, 4, 2, 7.0f, 1.0f, 0.01f) != 0) return pix;
    if (std::fabs(degrees) < LEAST_DEGREES || confidence < LEAST_CONFIDENCE) return pix;
    PixHandle turned(pixRotate(pix.get(), degrees * float(std::numbers::pi / 180), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE,
                               pixGetWidth(pix.get()), pixGetHeight(pix.get())));
    return turned ? std::move(turned) : std::move(pix);
}

// Whether most of the text Tesseract found runs top to bottom: the page is
// vertical Japanese, which its own model reads.
bool mostly_vertical(tesseract::TessBaseAPI& api) {
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return false;
    double down = 0, across = 0;
    do {
        int l = 0, t = 0, r = 0, b = 0;
        if (!it->BoundingBox(tesseract::RIL_BLOCK, &l, &t, &r, &b)) continue;
        tesseract::Orientation orientation{};
        tesseract::WritingDirection direction{};
        tesseract::TextlineOrder order{};
        float deskew = 0;
        it->Orientation(&orientation, &direction, &order, &deskew);
        const double area = double(r - l) * double(b - t);
        (direction == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM ? down : across) += area;
    } while (it->Next(tesseract::RIL_BLOCK));
    return down > across;
}

// Recognises what is set on `api`; false when cancelled.
bool recognise(tesseract::TessBaseAPI& api, const std::atomic<bool>* cancel) {
    tesseract::ETEXT_DESC monitor;
    if (cancel) {
        monitor.cancel = cancelled;
        monitor.cancel_this = const_cast<std::atomic<bool>*>(cancel);
    }
    if (api.Recognize(&monitor) == 0) return true;
    // Tesseract gives up the same way whether told to or failing.
    if (cancel && cancel->load()) return false;
    throw Failure("the recognition of the page failed");
}

std::string utf8_text(tesseract::TessBaseAPI& api) {
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    if (!text) throw Failure("the recognition of the page failed");
    return mupdf::valid_utf8(text.get());
}
}  // namespace

std::optional<std::string> missing_data(const std::string& folder) {
    for (std::string_view file : LANGUAGE_FILES) {
        const std::string path = language_path(folder, file);
        if (!regular_file_exists(path)) return path;
    }
    return std::nullopt;
}

std::string engine_id(const std::string& folder) {
    if (missing_data(folder)) return {};
    std::string id = std::string("tesseract ") + tesseract::TessBaseAPI::Version();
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
    tesseract::TessBaseAPI& api = thread_engines().get(folder, false);
    if (cancel && cancel->load()) return std::nullopt;
    int dpi = PAGE_DPI;
    PixHandle picture;
    {  // MuPDF's picture goes once Leptonica has its own
        const auto pix = render_grey(ctx, page, dpi);
        fz_pixmap* p = pix.get();
        const int w = fz_pixmap_width(ctx, p), h = fz_pixmap_height(ctx, p);
        const int stride = static_cast<int>(fz_pixmap_stride(ctx, p));
        unsigned char* samples = fz_pixmap_samples(ctx, p);
        if (w <= 0 || h <= 0 || !samples) throw Failure("the page has no picture to read");
        despeckle(samples, w, h, stride);
        picture = to_pix(samples, w, h, stride, dpi);
    }
    picture = straightened(std::move(picture));

    struct Cleared {  // the engine keeps no picture or result of this page once done
        tesseract::TessBaseAPI& api;
        ~Cleared() { api.Clear(); }
    };
    Reading reading;
    {
        Cleared done{api};
        api.SetImage(picture.get());
        api.SetSourceResolution(dpi);
        if (!recognise(api, cancel)) return std::nullopt;
        reading.vertical = mostly_vertical(api);
        if (!reading.vertical) reading.text = utf8_text(api);
    }
    if (reading.vertical) {
        tesseract::TessBaseAPI& vert = thread_engines().get(folder, true);
        Cleared done{vert};
        vert.SetImage(picture.get());
        vert.SetSourceResolution(dpi);
        if (!recognise(vert, cancel)) return std::nullopt;
        reading.text = utf8_text(vert);
    }
    reading.text = tidy_text(reading.text);
    return reading;
}

}  // namespace lumerith::ocr
