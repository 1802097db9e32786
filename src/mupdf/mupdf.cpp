#include "mupdf/mupdf.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/scratch_file.h"
#include "platform/thread_exit.h"
#include "text/text.h"

namespace lumerith::mupdf {

namespace {
void ignore_message(void*, const char*) {}

// fz_new_context seeds a process-wide random state, so no two threads may
// create contexts at the same moment, whichever kind they make.
std::mutex& setup_mutex() {
    static std::mutex m;
    return m;
}

// MuPDF's allocations, counted per reading context, so that one document
// cannot take more than MAX_MUPDF_MEMORY_BYTES (an inline image is decoded
// whole before any device sees it): past it MuPDF first empties its store, then
// fails the operation. Each reading thread has a context of its own, with its
// own allocator, store and caches, and nothing it allocates is freed through
// another context: the budget is a plain counter that only its thread touches.
// Each block carries its size, since MuPDF frees without saying it.
std::atomic<std::size_t> live_budgets{0};
struct Budget {
    std::size_t used = 0;
    // Blocks the system itself refused (not the budget): MuPDF passes over
    // some failed allocations without an error, leaving less than was there.
    std::size_t system_refusals = 0;
};
struct alignas(std::max_align_t) BlockHeader {
    std::size_t size;
};
constexpr std::size_t HEADER = sizeof(BlockHeader);

// Takes `size` bytes from `b`; false when that would pass the limit.
bool reserve(Budget& b, std::size_t size) {
    if (size > MAX_MUPDF_MEMORY_BYTES || b.used > MAX_MUPDF_MEMORY_BYTES - size) return false;
    b.used += size;
    return true;
}

void* budget_malloc(void* user, std::size_t size) {
    Budget& b = *static_cast<Budget*>(user);
    if (!reserve(b, size)) return nullptr;
    auto* block = static_cast<BlockHeader*>(std::malloc(size + HEADER));
    if (!block) {
        b.used -= size;
        ++b.system_refusals;
        return nullptr;
    }
    block->size = size;
    return reinterpret_cast<char*>(block) + HEADER;
}

void budget_free(void* user, void* p) {
    if (!p) return;
    auto* block = reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - HEADER);
    static_cast<Budget*>(user)->used -= block->size;
    std::free(block);
}

void* budget_realloc(void* user, void* p, std::size_t size) {
    if (!p) return budget_malloc(user, size);
    Budget& b = *static_cast<Budget*>(user);
    auto* block = reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - HEADER);
    const std::size_t old = block->size;
    if (size > old && !reserve(b, size - old)) return nullptr;
    auto* grown = static_cast<BlockHeader*>(std::realloc(block, size + HEADER));
    if (!grown) {
        if (size > old) b.used -= size - old;
        ++b.system_refusals;
        return nullptr;
    }
    if (size < old) b.used -= old - size;
    grown->size = size;
    return reinterpret_cast<char*>(grown) + HEADER;
}

// This thread's reading context and the budget its allocator counts in; the
// budget outlives the context, whose drop frees the last blocks. Both are let
// go through at_thread_exit: with mingw-w64 a thread's thread_local storage is
// gone before its thread_local destructors run, so only plain pointers are
// thread_local here.
struct ReadingContext {
    Budget budget;
    fz_context* ctx = nullptr;
    ~ReadingContext() {
        if (!ctx) return;
        {
            std::lock_guard lock(setup_mutex());
            fz_drop_context(ctx);
        }
        live_budgets.fetch_sub(1, std::memory_order_relaxed);
    }
};
thread_local ReadingContext* this_thread_reading = nullptr;

thread_local fz_context* this_thread_writing = nullptr;

void drop_writing_context(void* ctx) {
    std::lock_guard lock(setup_mutex());
    fz_drop_context(static_cast<fz_context*>(ctx));
}

}  // namespace

std::string valid_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) append_utf8(out, next_code_point(bytes, pos));
    return out;
}

void throw_caught(fz_context* ctx) {
    const char* message = fz_caught_message(ctx);
    const int code = fz_caught(ctx);
    // A writing context has no budget of its own: its failures are MuPDF's own words.
    if (ctx == this_thread_writing) throw Error(code, message && *message ? message : "MuPDF error");
    std::string text = message && *message ? message : "the PDF library failed";
    if (code == FZ_ERROR_MEMORY) text = "the document is too large to read within the memory limit (" + text + ")";
    throw Error(code, text);
}

std::size_t budgets_alive() noexcept { return live_budgets.load(std::memory_order_relaxed); }

std::size_t memory_refusals() noexcept { return this_thread_reading ? this_thread_reading->budget.system_refusals : 0; }

fz_context* reading_context() {
    if (!this_thread_reading) {
        this_thread_reading = new ReadingContext;
        at_thread_exit([](void* c) { delete static_cast<ReadingContext*>(c); }, this_thread_reading);
    }
    ReadingContext& mine = *this_thread_reading;
    if (mine.ctx) return mine.ctx;
    // No locks: nothing of this context is ever seen by another thread.
    fz_alloc_context alloc{&mine.budget, budget_malloc, budget_realloc, budget_free};
    fz_context* ctx = nullptr;
    {
        std::lock_guard setup(setup_mutex());
        ctx = fz_new_context(&alloc, nullptr, FZ_STORE_DEFAULT);
    }
    if (!ctx) throw Error(FZ_ERROR_MEMORY, "cannot create a MuPDF context");
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
    try {
        call(ctx, [&] { fz_register_document_handlers(ctx); });
    } catch (...) {
        std::lock_guard setup(setup_mutex());
        fz_drop_context(ctx);
        throw Error(FZ_ERROR_MEMORY, "cannot create a MuPDF context");
    }
    mine.ctx = ctx;
    live_budgets.fetch_add(1, std::memory_order_relaxed);
    return ctx;
}

fz_context* writing_context() {
    if (this_thread_writing) return this_thread_writing;
    fz_context* ctx = nullptr;
    {
        std::lock_guard lock(setup_mutex());
        ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    }
    if (!ctx) throw Error(FZ_ERROR_MEMORY, "cannot create a MuPDF context");
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
    at_thread_exit(drop_writing_context, ctx);
    this_thread_writing = ctx;
    return ctx;
}

Document open_document(fz_context* ctx, const std::string& path) {
    const char* p = path.c_str();
    return Document(ctx, call(ctx, [&] { return fz_open_document(ctx, p); }));
}

namespace {
// Seeks made by document streams on this thread: each is one content stream
// (a page's, a form's) or object read again, and is counted as page work.
thread_local std::uint64_t stream_seeks = 0;
// Stops the page being run once its work passes the bound (below).
void check_page_work() noexcept;

// A document read from an open file through a buffer of its own. MuPDF seeks
// back to a content stream each time a page or a form draws it; a seek that
// lands in the buffer is answered from memory, not by the system. The calls
// run inside MuPDF: plain code only.
struct FileStream {
    static constexpr std::size_t SIZE = 64 * 1024;
    std::FILE* file = nullptr;
    std::int64_t file_at = 0;  // where the file stands
    std::int64_t start = 0;    // the file offset of buffer[0]
    std::size_t length = 0;    // bytes held
    unsigned char buffer[SIZE];
};

int next_file_bytes(fz_context* ctx, fz_stream* stm, std::size_t) {
    auto* st = static_cast<FileStream*>(stm->state);
    const std::int64_t at = stm->pos;
    if (at < st->start || at >= st->start + static_cast<std::int64_t>(st->length)) {
        if (at != st->file_at && seek_file(st->file, at) != 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek");
        st->start = at;
        st->length = std::fread(st->buffer, 1, FileStream::SIZE, st->file);
        st->file_at = at + static_cast<std::int64_t>(st->length);
        if (st->length == 0) {
            if (std::ferror(st->file)) fz_throw(ctx, FZ_ERROR_GENERIC, "read error");
            stm->rp = stm->wp = st->buffer;
            return EOF;
        }
    }
    stm->rp = st->buffer + (at - st->start);
    stm->wp = st->buffer + st->length;
    stm->pos = st->start + static_cast<std::int64_t>(st->length);
    return *stm->rp++;
}

void seek_file_bytes(fz_context* ctx, fz_stream* stm, std::int64_t offset, int whence) {
    auto* st = static_cast<FileStream*>(stm->state);
    std::int64_t to = offset;
    if (whence == SEEK_CUR) {
        to = stm->pos - (stm->wp - stm->rp) + offset;
    } else if (whence == SEEK_END) {
        const long long end = std::fseek(st->file, 0, SEEK_END) == 0 ? tell_file(st->file) : -1;
        if (end < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek");
        st->file_at = end;
        to = end + offset;
    }
    if (to < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek");
    ++stream_seeks;
    check_page_work();
    stm->pos = to;
    stm->rp = stm->wp = st->buffer;
}

void drop_file_bytes(fz_context* ctx, void* state) { fz_free(ctx, state); }

fz_stream* open_file_bytes(fz_context* ctx, std::FILE* file) {
    auto* st = static_cast<FileStream*>(fz_malloc_no_throw(ctx, sizeof(FileStream)));
    if (!st) fz_throw(ctx, FZ_ERROR_MEMORY, "no memory for a file buffer");
    // The buffer here is the only one.
    std::setvbuf(file, nullptr, _IONBF, 0);
    st->file = file;
    st->file_at = 0;
    st->start = 0;
    st->length = 0;
    // On failure fz_new_stream drops the state itself.
    fz_stream* stm = fz_new_stream(ctx, st, next_file_bytes, drop_file_bytes);
    stm->seek = seek_file_bytes;
    return stm;
}
}  // namespace

Document open_document(fz_context* ctx, const std::string& path, std::FILE* file) {
    const char* magic = path.c_str();
    const Handle<fz_stream, fz_drop_stream> stream(ctx, call(ctx, [&] { return open_file_bytes(ctx, file); }));
    fz_stream* s = stream.get();
    // The document keeps its own reference to the stream.
    return Document(ctx, call(ctx, [&] { return fz_open_document_with_stream(ctx, magic, s); }));
}

int count_pages(fz_context* ctx, fz_document* doc) {
    return call(ctx, [&] { return fz_count_pages(ctx, doc); });
}

PdfDocument open_pdf(fz_context* ctx, const std::string& path) {
    const char* p = path.c_str();
    PdfDocument doc(ctx, call(ctx, [&] { return pdf_open_document(ctx, p); }));
    if (call(ctx, [&] { return pdf_needs_password(ctx, doc.get()); }))
        throw Error(FZ_ERROR_GENERIC, "the PDF is protected by a password: " + path);
    return doc;
}

Page load_page(fz_context* ctx, fz_document* doc, int index) {
    return Page(ctx, call(ctx, [&] { return fz_load_page(ctx, doc, index); }));
}

std::string page_text(fz_context* ctx, fz_page* page) {
    PageWork unbounded;
    return page_text(ctx, page, unbounded);
}

namespace {
// The work of the page being run on this thread: the text device's drawing
// calls are counted on their way in, with every content stream read again (a
// form drawn once more draws nothing, perhaps, but is read and interpreted),
// and past the bound the cookie tells the interpreter to stop. The calls run
// inside MuPDF: plain code only.
struct PageMeter {
    fz_device original;  // the text device's own calls
    fz_cookie cookie;
    std::uint64_t before = 0;  // the document's work before this page
    std::uint64_t calls = 0;   // drawing calls and glyphs on this page
    std::uint64_t seeks_before = stream_seeks;
    std::uint64_t bound = 0;
    // The cookie was told to stop (its progress may read less afterwards).
    bool stopped = false;
    std::uint64_t done() const noexcept {
        return before + static_cast<std::uint64_t>(cookie.progress > 0 ? cookie.progress : 0) + calls +
               (stream_seeks - seeks_before);
    }
};
thread_local PageMeter* page_meter = nullptr;

void check_page_work() noexcept {
    if (page_meter && page_meter->done() > page_meter->bound) {
        page_meter->cookie.abort = 1;
        page_meter->stopped = true;
    }
}

std::uint64_t glyphs_of(const fz_text* text) noexcept {
    std::uint64_t n = 0;
    for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next)
        n += static_cast<std::uint64_t>(span->len > 0 ? span->len : 0);
    return n;
}

template <class Call>
struct Counted;
template <class R, class... A>
struct Counted<R (*)(fz_context*, fz_device*, A...)> {
    template <R (*fz_device::*Member)(fz_context*, fz_device*, A...)>
    static R call(fz_context* ctx, fz_device* dev, A... args) {
        PageMeter& m = *page_meter;
        m.calls += 1;
        if constexpr (sizeof...(A) > 0) {
            using First = std::tuple_element_t<0, std::tuple<A...>>;
            if constexpr (std::is_same_v<First, const fz_text*>) m.calls += glyphs_of(std::get<0>(std::tie(args...)));
        }
        check_page_work();
        const auto own = m.original.*Member;
        if constexpr (std::is_void_v<R>) {
            if (own) own(ctx, dev, args...);
        } else {
            return own ? own(ctx, dev, args...) : R{};
        }
    }
};

// Every drawing call of `dev` goes through the meter first.
void count_calls(fz_device* dev) noexcept {
#define LUMERITH_COUNT(name) dev->name = &Counted<decltype(fz_device::name)>::call<&fz_device::name>
    LUMERITH_COUNT(fill_path);
    LUMERITH_COUNT(stroke_path);
    LUMERITH_COUNT(clip_path);
    LUMERITH_COUNT(clip_stroke_path);
    LUMERITH_COUNT(fill_text);
    LUMERITH_COUNT(stroke_text);
    LUMERITH_COUNT(clip_text);
    LUMERITH_COUNT(clip_stroke_text);
    LUMERITH_COUNT(ignore_text);
    LUMERITH_COUNT(fill_shade);
    LUMERITH_COUNT(fill_image);
    LUMERITH_COUNT(fill_image_mask);
    LUMERITH_COUNT(clip_image_mask);
    LUMERITH_COUNT(pop_clip);
    LUMERITH_COUNT(begin_mask);
    LUMERITH_COUNT(end_mask);
    LUMERITH_COUNT(begin_group);
    LUMERITH_COUNT(end_group);
    LUMERITH_COUNT(begin_tile);
    LUMERITH_COUNT(end_tile);
    LUMERITH_COUNT(begin_layer);
    LUMERITH_COUNT(end_layer);
#undef LUMERITH_COUNT
}

using Device = Handle<fz_device, fz_drop_device>;
}  // namespace

std::string page_text(fz_context* ctx, fz_page* page, PageWork& work) {
    fz_stext_options options{};
    call(ctx, [&] { fz_parse_stext_options(ctx, &options, ""); });
    // What MuPDF's own fz_new_stext_page_from_page does, with a meter between
    // the interpreter and the text device.
    const StextPage stext(ctx, call(ctx, [&] { return fz_new_stext_page(ctx, fz_bound_page(ctx, page)); }));
    fz_stext_page* st = stext.get();
    const Device device(ctx, call(ctx, [&] { return fz_new_stext_device(ctx, st, &options); }));
    fz_device* dev = device.get();
    PageMeter meter{};
    meter.original = *dev;
    meter.before = work.done;
    meter.bound = work.bound;
    count_calls(dev);
    page_meter = &meter;
    try {
        call(ctx, [&] {
            fz_run_page_contents(ctx, page, dev, fz_identity, &meter.cookie);
            fz_close_device(ctx, dev);
        });
    } catch (...) {
        page_meter = nullptr;
        work.done = meter.done();
        work.stopped = meter.stopped;
        throw;
    }
    page_meter = nullptr;
    work.done = meter.done();
    work.stopped = meter.stopped;
    if (work.spent())
        throw WorkSpent("its pages need more work than " + std::to_string(work.bound) +
                        " drawing steps (forms drawn again and again, or pages sharing one content)");
    const Buffer text(ctx, call(ctx, [&] { return fz_new_buffer_from_stext_page(ctx, st); }));
    return valid_utf8(buffer_view(ctx, text.get()));
}

std::string_view buffer_view(fz_context* ctx, fz_buffer* buf) noexcept {
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, buf, &data);
    return {reinterpret_cast<const char*>(data), size};
}

namespace {
// A device that only notes whether anything draws an image.
struct ImageSeen {
    fz_device super;
    int seen;
};
void seen_image(fz_context*, fz_device* dev, fz_image*, fz_matrix, float, fz_color_params) {
    reinterpret_cast<ImageSeen*>(dev)->seen = 1;
}
void seen_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float,
                     fz_color_params) {
    reinterpret_cast<ImageSeen*>(dev)->seen = 1;
}
void seen_clip_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_rect) {
    reinterpret_cast<ImageSeen*>(dev)->seen = 1;
}
}  // namespace

bool page_draws_image(fz_context* ctx, fz_page* page) {
    ImageSeen* dev = call(ctx, [&] { return fz_new_derived_device(ctx, ImageSeen); });
    dev->seen = 0;
    dev->super.fill_image = seen_image;
    dev->super.fill_image_mask = seen_image_mask;
    dev->super.clip_image_mask = seen_clip_image_mask;
    const Handle<fz_device, fz_drop_device> owner(ctx, &dev->super);
    call(ctx, [&] {
        fz_run_page(ctx, page, &dev->super, fz_identity, nullptr);
        fz_close_device(ctx, &dev->super);
    });
    return dev->seen != 0;
}

}  // namespace lumerith::mupdf
