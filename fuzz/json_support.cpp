/*
 * Gives a harness a temporary data folder, writes its input files and checks JSON against its
 * stored form. The folder's path is kept in one string, filled by use_private_data_folder and read
 * again by the exit handler. Parsed bytes end up in the same check as values handed over directly.
 */
#include "json_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "storage/stored_file.h"

namespace lumerith::fuzz {

namespace {
// Built at its first use, before atexit registers the handler, so at exit the handler runs first
// and still finds the string alive.
std::string& data_root() {
    static std::string root;
    return root;
}

void remove_data_root() {
    std::error_code ec;
    std::filesystem::remove_all(data_root(), ec);
}
}  // namespace

void use_private_data_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
    std::string tmpl = base + "/fuzz-data-XXXXXX";
    // mkdtemp replaces the six X in place, so tmpl holds the real path afterwards.
    if (!::mkdtemp(tmpl.data())) broken_promise("mkdtemp works");
    data_root() = tmpl;
    ::setenv("APPDATA", tmpl.c_str(), 1);
    std::atexit(remove_data_root);
}

void put_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) broken_promise("the input file can be written", path);
}

void check_round_trip(const nlohmann::ordered_json& value) {
    const std::string text = to_stored_json(value);
    nlohmann::ordered_json back;
    try {
        back = parse_stored_json(text);
    } catch (const std::exception& e) {
        broken_promise("what we write reads back", std::string(e.what()) + "\n" + text);
    }
    // Ordered objects compare as sequences, so a changed key order fails here too.
    FUZZ_CHECK(back == value, value.dump() + "\nwritten as\n" + text + "\nread back as\n" + back.dump());
    FUZZ_CHECK(to_stored_json(back) == text, text);
}

void check_parsed_round_trip(const std::uint8_t* data, std::size_t size) {
    nlohmann::ordered_json value;
    try {
        value = parse_stored_json(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return;  // a damaged file; what its reader does with it is checked by the caller
    }
    check_round_trip(value);
}

}  // namespace lumerith::fuzz
