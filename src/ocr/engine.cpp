// The recognition engine: Tesseract and Leptonica, behind the table of
// ocr/engine.h. Nothing here knows MuPDF or the rest of the program.
#include "ocr/engine.h"

#include <allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <string>

#if defined(__GNUC__) && !defined(_WIN32)
// Present when the Tesseract of the system was built with OpenMP (Debian's
// is); the Windows build's is not. Looked up here, in the module that brings
// libgomp along.
extern "C" void omp_set_max_active_levels(int) __attribute__((weak));
#else
static void (*const omp_set_max_active_levels)(int) = nullptr;
#endif

struct LumerithOcrEngine {
    tesseract::TessBaseAPI api;
};

namespace {

struct PixFree {
    void operator()(Pix* p) const noexcept { pixDestroy(&p); }
};
using PixHandle = std::unique_ptr<Pix, PixFree>;

}  // namespace

struct LumerithOcrPicture {
    PixHandle pix;
    int dpi = 0;
};

namespace {

// A failure the engine reports as an outcome and a message.
struct Outcome {
    int kind;
    const char* message;
};

char* copy_text(const char* s) {
    const std::size_t n = std::strlen(s);
    auto* out = static_cast<char*>(std::malloc(n + 1));
    if (out) std::memcpy(out, s, n + 1);
    return out;
}

// Runs `body`, turning what it throws into an outcome: nothing thrown leaves
// the engine.
template <typename Body>
int guarded(LumerithOcrResult* result, Body&& body) noexcept {
    *result = {};
    try {
        return body();
    } catch (const Outcome& o) {
        result->message = copy_text(o.message);
        return o.kind;
    } catch (const std::bad_alloc&) {
        return LUMERITH_OCR_NO_MEMORY;
    } catch (const std::exception& e) {
        result->message = copy_text(e.what());
        return LUMERITH_OCR_FAILED;
    } catch (...) {
        return LUMERITH_OCR_FAILED;
    }
}

// Leptonica speaks on the error stream of its own accord; the program keeps
// that stream to one line per failed file.
void silence_leptonica() {
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

bool cancelled(void* flag, int /*words*/) {
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed);
}

// The grey samples as Leptonica's picture, for its straightening and for Tesseract.
PixHandle to_pix(const LumerithOcrGrey& grey) {
    PixHandle pix(pixCreate(grey.width, grey.height, 8));
    if (!pix) throw Outcome{LUMERITH_OCR_FAILED, "the picture of the page is too large to read"};
    l_uint32* data = pixGetData(pix.get());
    const auto wpl = static_cast<std::size_t>(pixGetWpl(pix.get()));
    for (int y = 0; y < grey.height; ++y)
        std::memcpy(data + std::size_t(y) * wpl, grey.samples + std::size_t(y) * std::size_t(grey.stride),
                    std::size_t(grey.width));
    // Leptonica keeps each word's pixels most significant byte first.
    pixEndianByteSwap(pix.get());
    pixSetResolution(pix.get(), grey.dpi, grey.dpi);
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

const char* version() { return tesseract::TessBaseAPI::Version(); }

int make_engine(const char* folder, const char* languages, LumerithOcrFileReader reader, LumerithOcrEngine** made,
                LumerithOcrResult* result) {
    *made = nullptr;
    return guarded(result, [&] {
        silence_leptonica();
        // The search reads one file per thread already: Tesseract's own
        // threads for each page (as many as the machine has, whatever it is
        // told per thread) would only compete with the other readers. No
        // level of parallel work is active on this thread: each runs on it.
        if (omp_set_max_active_levels) omp_set_max_active_levels(0);
        auto engine = std::make_unique<LumerithOcrEngine>();
        // Tesseract's messages go nowhere ("/dev/null" is its own word for that, on every system).
        const std::vector<std::string> names{"debug_file"};
        const std::vector<std::string> values{"/dev/null"};
        std::string path = folder;
        if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
        if (engine->api.Init(path.c_str(), 0, languages, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false,
                             reader) != 0)
            return int(LUMERITH_OCR_NO_DATA);
        engine->api.SetPageSegMode(tesseract::PSM_AUTO);
        *made = engine.release();
        return int(LUMERITH_OCR_DONE);
    });
}

void drop_engine(LumerithOcrEngine* engine) { delete engine; }

int make_picture(const LumerithOcrGrey* grey, LumerithOcrPicture** made, LumerithOcrResult* result) {
    *made = nullptr;
    return guarded(result, [&] {
        auto picture = std::make_unique<LumerithOcrPicture>();
        picture->pix = straightened(to_pix(*grey));
        picture->dpi = grey->dpi;
        *made = picture.release();
        return int(LUMERITH_OCR_DONE);
    });
}

void drop_picture(LumerithOcrPicture* picture) { delete picture; }

int recognise(LumerithOcrEngine* engine, const LumerithOcrPicture* picture, const void* cancel_flag, int find_direction,
              LumerithOcrResult* result) {
    return guarded(result, [&] {
        const auto* cancel = static_cast<const std::atomic<bool>*>(cancel_flag);
        tesseract::TessBaseAPI& api = engine->api;
        struct Cleared {  // the engine keeps no picture or result of this page once done
            tesseract::TessBaseAPI& api;
            ~Cleared() { api.Clear(); }
        } done{api};
        api.SetImage(picture->pix.get());
        api.SetSourceResolution(picture->dpi);
        tesseract::ETEXT_DESC monitor;
        if (cancel) {
            monitor.cancel = cancelled;
            monitor.cancel_this = const_cast<std::atomic<bool>*>(cancel);
        }
        if (api.Recognize(&monitor) != 0) {
            // Tesseract gives up the same way whether told to or failing.
            if (cancel && cancel->load()) return int(LUMERITH_OCR_CANCELLED);
            throw Outcome{LUMERITH_OCR_FAILED, "the recognition of the page failed"};
        }
        if (find_direction && mostly_vertical(api)) {
            result->vertical = 1;
            return int(LUMERITH_OCR_DONE);
        }
        std::unique_ptr<char[]> text(api.GetUTF8Text());
        if (!text) throw Outcome{LUMERITH_OCR_FAILED, "the recognition of the page failed"};
        result->text = copy_text(text.get());
        if (!result->text) throw std::bad_alloc();
        return int(LUMERITH_OCR_DONE);
    });
}

void free_text(char* text) { std::free(text); }

constexpr LumerithOcrTable TABLE = {
    LUMERITH_OCR_TABLE_VERSION, version, make_engine, drop_engine, make_picture, drop_picture, recognise, free_text,
};

}  // namespace

extern "C" const LumerithOcrTable* lumerith_ocr_table(void) { return &TABLE; }
