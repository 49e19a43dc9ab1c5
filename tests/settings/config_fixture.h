#pragma once

// A settings store on a file in a fresh temporary folder, with the error lines of failed writes collected.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "settings/config_util.h"

namespace velmora::settings::testing {

class ConfigFileFixture : public ::testing::Test {
protected:
    std::filesystem::path dir() const { return std::filesystem::path(tmp_.path().toStdString()) / "Velmora"; }
    std::filesystem::path file() const { return dir() / "config.json"; }

    ConfigStore& store() { return store_; }

    void put_bytes(const std::string& bytes) const
    {
        std::filesystem::create_directories(dir());
        std::ofstream out(file(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::optional<std::string> bytes() const { return core::read_file_bytes(file()); }

    // The file as the store reads it.
    Settings stored() const { return read_config_file(file()); }

    std::vector<std::string> error_lines() const
    {
        const std::lock_guard lock(*errors_mutex_);
        return *errors_;
    }

private:
    QTemporaryDir tmp_;
    std::shared_ptr<std::mutex> errors_mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> errors_ = std::make_shared<std::vector<std::string>>();
    ConfigStore store_{file(), [m = errors_mutex_, e = errors_](const std::string& line) {
                           const std::lock_guard lock(*m);
                           e->push_back(line);
                       }};
};

} // namespace velmora::settings::testing
