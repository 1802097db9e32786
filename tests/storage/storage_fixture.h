// Points the data folder at a temporary folder for each test and restores the
// environment afterwards; the real home folder is never touched.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "support/env_var.h"
#include "support/temp_dir.h"

namespace lumerith::testing {

class StorageTest : public ::testing::Test {
protected:
    // Joined as the program joins them on this system ("\\" on Windows).
    std::string data_dir() const { return join_native(join_native(tmp_.str(), "Corvanta"), "FileSearchTool"); }
    std::string config_file() const { return join_native(data_dir(), "config.json"); }
    std::string history_file() const { return join_native(data_dir(), "history.json"); }
    void write_config(std::string_view bytes) const { tmp_.create("Corvanta/FileSearchTool/config.json", bytes); }
    void write_history(std::string_view bytes) const { tmp_.create("Corvanta/FileSearchTool/history.json", bytes); }

    TempDir tmp_;
    TempDir home_;
    EnvVar appdata_{"APPDATA", tmp_.str().c_str()};
    EnvVar home_var_{"HOME", home_.str().c_str()};
};

}  // namespace lumerith::testing
