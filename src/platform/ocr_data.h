// Where the language data of the character recognition lives on this system.
#pragma once

#include <string>

namespace lumerith {

// The folder holding jpn.traineddata, jpn_vert.traineddata and
// eng.traineddata (UTF-8). LUMERITH_OCR_DATA in the environment names another
// folder (tests, a portable copy); otherwise Windows keeps the folder
// "tessdata" beside the program and Linux uses the distribution's own.
std::string ocr_data_folder();

}  // namespace lumerith
