// PowerPoint 97-2003 presentations given as whole compound files.
#include "formats/readers.h"
#include "fuzz_support.h"

using namespace lumerith;
using namespace lumerith::fuzz;

namespace {
// Slides in order; a slide's notes after its shapes, once; the comments after
// the last slide.
void check_units(const std::vector<Unit>& units, std::span<const std::uint8_t>) {
    long long slide = 0;
    bool notes_given = false;
    bool comments = false;
    for (const Unit& u : units) {
        if (u.label == "コメント") {
            comments = true;
            continue;
        }
        FUZZ_CHECK(!comments, u.label + " after the comments");
        FUZZ_CHECK(!u.text.empty(), u.label);
        const bool notes = u.label.ends_with(" ノート");
        const long long n = number_after(
            notes ? u.label.substr(0, u.label.size() - std::string_view(" ノート").size()) : u.label, "スライド");
        FUZZ_CHECK(n >= slide, u.label);
        if (n > slide) notes_given = false;
        FUZZ_CHECK(!notes_given, u.label + " after the notes of its slide");
        notes_given = notes;
        slide = n;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".ppt");
    static const ReaderCase ppt{".ppt", read_ppt_units, is_slide_label, false, false, check_units};
    run_reader_case(ppt, file, data, size);
    return 0;
}
