// The compound file container: opening, the directory, whole, chunked and
// random-offset reads of every stream. Failures must be the container's own
// (damaged, not this kind, too large); reads must agree with each other and
// with the sizes the directory gives.
#include <algorithm>
#include <memory>
#include <string>

#include "formats/detail/cfb.h"
#include "formats/limits.h"
#include "fuzz_support.h"
#include "text/text.h"

using namespace lumerith;
using namespace lumerith::fuzz;

namespace {

struct Read {
    std::string bytes;
    bool failed = false;
    std::string message;
};

template <class F>
Read attempt(F&& f) {
    Read r;
    try {
        r.bytes = f();
    } catch (const CfbError& e) {
        r.failed = true;
        r.message = e.what();
    } catch (const TooLargeError& e) {
        r.failed = true;
        r.message = e.what();
    }
    FUZZ_CHECK(!r.failed || !r.message.empty(), "a failure without words");
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".xls");
    file.write(data, size);

    std::unique_ptr<CompoundFile> cfb;
    const Read opened = attempt([&] {
        cfb = std::make_unique<CompoundFile>(file.path());
        return std::string();
    });
    if (opened.failed) return 0;
    FUZZ_CHECK(is_compound_file(std::string_view(reinterpret_cast<const char*>(data), size)), "no signature");

    std::size_t tried = 0;
    for (const CompoundFile::Entry& e : cfb->entries()) {
        FUZZ_CHECK(is_valid_utf8(e.name) && is_valid_utf8(e.parent), e.name);
        if (!e.is_stream || ++tried > 64) continue;
        const std::string name = e.parent.empty() ? e.name : e.parent + "/" + e.name;
        if (e.parent.empty()) FUZZ_CHECK(cfb->contains(e.name), name);
        // A small limit on every other stream, so that both sides of it are met.
        const std::size_t limit = tried % 2 ? CompoundFile::NO_LIMIT : size / 2 + 1;
        const Read whole = attempt([&] { return cfb->read(name, limit); });
        std::size_t largest_chunk = 0;
        const Read chunked = attempt([&] {
            std::string out;
            cfb->read_chunks(name, [&](std::string_view chunk) {
                largest_chunk = std::max(largest_chunk, chunk.size());
                out.append(chunk);
                return true;
            });
            return out;
        });
        FUZZ_CHECK(largest_chunk <= 64 * 1024, std::to_string(largest_chunk));
        if (whole.failed || chunked.failed) continue;
        FUZZ_CHECK(whole.bytes == chunked.bytes, name);
        FUZZ_CHECK(whole.bytes.size() <= limit, name);
        // Reads at an offset give the same bytes as the whole stream.
        const Read part = attempt([&] {
            const CompoundFile::Stream s = cfb->open(name);
            const std::uint64_t at = s.size() / 3;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(s.size() - at, 1000));
            std::string got = s.read_at(at, n);
            FUZZ_CHECK(got == whole.bytes.substr(static_cast<std::size_t>(at), n), name);
            return got;
        });
        FUZZ_CHECK(!part.failed, name + ": " + part.message);
    }
    return 0;
}
