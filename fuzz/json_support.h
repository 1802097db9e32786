// What the two stored-file harnesses share: a data folder of their own, and
// the round trip of any JSON value through the stored form.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace lumerith::fuzz {

// Points APPDATA at a fresh temporary folder (in memory where the system has
// one), removed when the process ends normally.
void use_private_data_folder();

// Writes `bytes` as the file at `path`, replacing it.
void put_file(const std::string& path, const std::uint8_t* data, std::size_t size);

// The value written in the stored form parses back to the same value, keys
// in the same order, and writing that again gives the same bytes.
void check_round_trip(const nlohmann::ordered_json& value);

// The value that parse_stored_json gives for these bytes, if it gives one
// (checked to be a round trip).
void check_parsed_round_trip(const std::uint8_t* data, std::size_t size);

}  // namespace lumerith::fuzz
