// history.json: a damaged file gives an empty history and one plain line on
// the error stream; the entries read are written back and read again unchanged.
#include "fuzz_support.h"
#include "json_support.h"
#include "storage/history.h"

using namespace lumerith;
using namespace lumerith::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    use_private_data_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = get_history_path();
    put_file(path, data, size);
    check_parsed_round_trip(data, size);

    std::vector<std::string> entries;
    const std::string err = capture_stderr([&] { entries = load_history(); });
    check_failure_line(err, "");
    if (!err.empty()) FUZZ_CHECK(entries.empty(), "");

    const std::string written = capture_stderr([&] { save_history(entries); });
    FUZZ_CHECK(written.empty(), written);
    std::vector<std::string> again;
    const std::string reread = capture_stderr([&] { again = load_history(); });
    FUZZ_CHECK(reread.empty(), reread);
    FUZZ_CHECK(again == entries, "");

    // A new keyword goes to the front; at most 20 are kept.
    capture_stderr([&] { add_history(" 検索 "); });
    std::vector<std::string> after;
    capture_stderr([&] { after = load_history(); });
    FUZZ_CHECK(!after.empty() && after.front() == "検索" && after.size() <= HISTORY_LIMIT,
               std::to_string(after.size()));
    return 0;
}
