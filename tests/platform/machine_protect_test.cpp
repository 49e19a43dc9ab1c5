#include "platform/desk/machine_key_protection.h"
#include "platform/machine_protect.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "platform/desk/recording_directory_acl.h"
#include "platform/directory_acl.h"

namespace velmora::platform {
namespace machine_protect_test {

namespace fs = std::filesystem;
using namespace std::string_literals;

class MachineProtectTest : public ::testing::Test {
protected:
    fs::path folder(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }

    QTemporaryDir dir_;
};

TEST_F(MachineProtectTest, RoundTripOnOneMachineWithKeyCreatedOnFirstUse)
{
    const fs::path machine = folder("machine-a");
    const MachineKeyProtection first(machine);
    const std::string data = "mot de passe é€ \x01\x00 fin"s;
    const std::string blob = first.protect(data, "velmora-test");

    const auto key = core::read_file_bytes(machine / MACHINE_KEY_FILE_NAME);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), MACHINE_KEY_SIZE);
    const auto perms = fs::status(machine / MACHINE_KEY_FILE_NAME).permissions();
    EXPECT_NE(perms & fs::perms::others_read, fs::perms::none) << "every account of the machine reads the key";
    EXPECT_EQ(perms & fs::perms::others_write, fs::perms::none);

    EXPECT_EQ(static_cast<unsigned char>(blob[0]), MACHINE_BLOB_VERSION);
    EXPECT_NE(blob.find("velmora-test"), std::string::npos) << "the description is readable, as DPAPI's";
    EXPECT_EQ(blob.find("mot de passe"), std::string::npos);
    EXPECT_NE(first.protect(data, "velmora-test"), blob) << "a fresh nonce each time";

    // Another process of the same machine reads the same key file.
    const MachineKeyProtection second(machine);
    EXPECT_EQ(second.unprotect(blob), data);
    EXPECT_EQ(second.unprotect(second.protect("", "")), "");
    EXPECT_EQ(core::read_file_bytes(machine / MACHINE_KEY_FILE_NAME), key) << "the key is never replaced";
}

TEST_F(MachineProtectTest, BlobFromAnotherMachineOrAlteredDoesNotOpen)
{
    const MachineKeyProtection machine(folder("machine-a"));
    const MachineKeyProtection other_machine(folder("machine-b"));
    const std::string blob = machine.protect("secret", "velmora-test");

    struct Case {
        const char* what;
        std::function<std::string(std::string)> change;
        const MachineProtection* reader;
    };
    const auto flip = [](std::size_t index) {
        return [index](std::string b) {
            b[index] = static_cast<char>(b[index] ^ 0x01);
            return b;
        };
    };
    const std::vector<Case> cases = {
        {"another machine", [](std::string b) { return b; }, &other_machine},
        {"version byte", flip(0), &machine},
        {"nonce", flip(1), &machine},
        {"description", flip(16), &machine},
        {"cipher text", flip(blob.size() - 17), &machine},
        {"tag", flip(blob.size() - 1), &machine},
        {"truncated tag", [](std::string b) { return b.substr(0, b.size() - 1); }, &machine},
        {"description length past the end", [](std::string b) { b[13] = '\x7F'; return b; }, &machine},
        {"empty", [](std::string) { return std::string(); }, &machine},
        {"header only", [](std::string b) { return b.substr(0, 15); }, &machine},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.reader->unprotect(c.change(blob)), WinError) << c.what;
    }
    try {
        other_machine.unprotect(blob);
    } catch (const WinError& error) {
        EXPECT_EQ(error.code(), WIN_NTE_BAD_DATA);
    }
}

TEST_F(MachineProtectTest, UnusableKeyFolderFailsToBind)
{
    const fs::path not_a_folder = folder("plain-file");
    ASSERT_TRUE(core::unheld::write_file_atomic(not_a_folder, "x"));
    EXPECT_THROW(bind_machine_protection(not_a_folder), WinError);
    EXPECT_THROW(bind_machine_protection(not_a_folder / "below"), WinError);

    const fs::path key_is_a_folder = folder("key-is-a-folder");
    fs::create_directories(key_is_a_folder / MACHINE_KEY_FILE_NAME);
    EXPECT_THROW(bind_machine_protection(key_is_a_folder), WinError);

    const fs::path damaged = folder("damaged");
    ASSERT_TRUE(core::unheld::write_file_atomic(damaged / MACHINE_KEY_FILE_NAME, "short key"));
    EXPECT_THROW(bind_machine_protection(damaged), WinError);
    EXPECT_EQ(core::read_file_bytes(damaged / MACHINE_KEY_FILE_NAME), "short key") << "a damaged key is not replaced";
}

TEST_F(MachineProtectTest, ProcessesStartingTogetherShareOneKey)
{
    const fs::path machine = folder("fresh");
    constexpr int COUNT = 8;
    std::vector<std::string> blobs(COUNT);
    {
        std::vector<std::jthread> starters;
        for (int i = 0; i < COUNT; ++i) {
            starters.emplace_back([&, i] { blobs[i] = MachineKeyProtection(machine).protect("s", "d"); });
        }
    }
    const MachineKeyProtection reader(machine);
    for (const std::string& blob : blobs) {
        EXPECT_EQ(reader.unprotect(blob), "s");
    }
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(machine)) {
        files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::set<std::string>{MACHINE_KEY_FILE_NAME}) << "no candidate key is left behind";
}

TEST(DirectoryAclTest, HardenedListSkipsDuplicateAccounts)
{
    const std::string user = "S-1-5-21-1-2-3-1001";
    EXPECT_EQ(hardened_acl_sids(user), (std::vector<std::string>{LOCAL_SYSTEM_SID, ADMINISTRATORS_SID, user}));
    EXPECT_EQ(hardened_acl_sids(LOCAL_SYSTEM_SID), (std::vector<std::string>{LOCAL_SYSTEM_SID, ADMINISTRATORS_SID}));
    EXPECT_EQ(hardened_acl_sids(ADMINISTRATORS_SID), (std::vector<std::string>{LOCAL_SYSTEM_SID, ADMINISTRATORS_SID}));
}

TEST(DirectoryAclTest, RecordingStandInAppliesItsOutcomes)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    RecordingDirectoryAcl acl;
    EXPECT_NO_THROW(acl.bind_security_functions());
    acl.set_protected_dacl(folder, {LOCAL_SYSTEM_SID});
    ASSERT_EQ(acl.changes().size(), 1u);
    EXPECT_EQ(acl.changes()[0].directory, folder);
    EXPECT_EQ(acl.changes()[0].sids, std::vector<std::string>{LOCAL_SYSTEM_SID});

    try {
        acl.set_protected_dacl(folder / "missing", {LOCAL_SYSTEM_SID});
        ADD_FAILURE() << "a missing folder must fail";
    } catch (const WinError& error) {
        EXPECT_EQ(error.code(), WIN_ERROR_FILE_NOT_FOUND);
    }
    acl.set_outcome({.bind_error = WinError(126, "module introuvable"),
                     .token_error = WinError(WIN_ERROR_ACCESS_DENIED, "accès refusé"),
                     .set_error = WinError(WIN_ERROR_ACCESS_DENIED, "accès refusé")});
    EXPECT_THROW(acl.bind_security_functions(), WinError);
    EXPECT_THROW(acl.current_account_sid(), WinError);
    EXPECT_THROW(acl.set_protected_dacl(folder, {LOCAL_SYSTEM_SID}), WinError);
    EXPECT_EQ(acl.changes().size(), 1u);
}

} // namespace
} // namespace velmora::platform
