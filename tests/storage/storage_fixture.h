// Points the data folder at a temporary folder for each test and restores the
// environment afterwards; the real home folder is never touched.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace lumerith::testing {

// Sets or unsets one variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class StorageTest : public ::testing::Test {
protected:
    std::string data_dir() const { return tmp_.str() + "/Corvanta/FileSearchTool"; }
    std::string config_file() const { return data_dir() + "/config.json"; }
    std::string history_file() const { return data_dir() + "/history.json"; }
    void write_config(std::string_view bytes) const { tmp_.create("Corvanta/FileSearchTool/config.json", bytes); }
    void write_history(std::string_view bytes) const { tmp_.create("Corvanta/FileSearchTool/history.json", bytes); }

    TempDir tmp_;
    TempDir home_;
    EnvVar appdata_{"APPDATA", tmp_.str().c_str()};
    EnvVar home_var_{"HOME", home_.str().c_str()};
};

}  // namespace lumerith::testing
