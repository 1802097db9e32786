// config.json: whatever the file holds, loading never fails and never prints;
// the settings taken at start are written back by the writers and read again
// unchanged; keys the writers do not know keep their values and places.
#include "fuzz_support.h"
#include "json_support.h"
#include "storage/config.h"
#include "storage/stored_file.h"

using namespace lumerith;
using namespace lumerith::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    use_private_data_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = get_config_path();
    put_file(path, data, size);
    check_parsed_round_trip(data, size);

    AppConfig config;
    const std::string quiet = capture_stderr([&] { config = load_config(); });
    FUZZ_CHECK(quiet.empty(), quiet);
    FUZZ_CHECK(config.is_object(), config.dump());
    const StartupSettings start = read_startup_settings(config);

    // Every writer at once, from the settings just taken.
    AppConfig written = config;
    set_folder_keys(written, start.folders);
    set_display_keys(written, start.display);
    set_overlay_keys(written, start.overlay);
    std::vector<std::string> before_keys, after_keys;
    for (const auto& item : config.items()) before_keys.push_back(item.key());
    for (const auto& item : written.items()) after_keys.push_back(item.key());
    FUZZ_CHECK(after_keys.size() >= before_keys.size(), "");
    for (std::size_t i = 0; i < before_keys.size(); ++i)
        FUZZ_CHECK(after_keys[i] == before_keys[i], before_keys[i] + " moved");
    check_round_trip(written);

    const std::string err = capture_stderr([&] { save_config(written); });
    FUZZ_CHECK(err.empty(), err);
    AppConfig again;
    capture_stderr([&] { again = load_config(); });
    FUZZ_CHECK(again == written, written.dump() + "\nread back as\n" + again.dump());
    const StartupSettings restart = read_startup_settings(again);
    FUZZ_CHECK(restart.folders == start.folders, "");
    FUZZ_CHECK(restart.display == start.display, "");
    FUZZ_CHECK(restart.overlay == start.overlay, "");
    return 0;
}
