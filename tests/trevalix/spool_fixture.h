#pragma once

// A spool in a private temporary folder, sealing with its own machine key, sending to a fake health-data server.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <QTemporaryDir>

#include "core/clock.h"
#include "fakes/fake_hds_server.h"
#include "platform/desk/machine_key_protection.h"
#include "platform/machine_protect.h"
#include "trevalix/spool.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::testing {

inline constexpr const char* NUM_PHARMA = "750012345";

// A small PDF of the form the capture hands over.
std::string sample_pdf(std::string_view marker = "ordonnance");

// The test's address rule: every URL on the loopback, and https anywhere.
bool loopback_or_https(std::string_view url);

struct SpoolFixture {
    QTemporaryDir dir;
    std::shared_ptr<const platform::MachineProtection> protection =
        std::make_shared<platform::MachineKeyProtection>(std::filesystem::path(dir.path().toStdString()) / "key");
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    fakes::FakeHdsServer hds;

    std::filesystem::path spool_dir() const;
    std::shared_ptr<UploadSpool> make_spool(const std::string& num_pharma = NUM_PHARMA,
                                            const std::string& key = fakes::FAKE_HDS_KEY,
                                            std::function<void(const std::string&)> on_uploaded = {});
    std::string unsealed(const std::filesystem::path& path) const;
};

} // namespace velmora::trevalix::testing
