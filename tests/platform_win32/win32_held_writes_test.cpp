// Each writer's opening reaches the held folder's handle, never its path: with the path made to lead to another
// folder once the folder is held (what a mount point made in place on an empty held folder does; Wine makes none,
// so the test moves the trusted base away and puts another tree at its path, as the held folder's own tests do),
// what each writer makes or opens lands in the held folder and nothing appears where the path leads now. And a
// folder restricted to its owner gets the protected list of the account and SYSTEM, and so does one that a write
// makes again for its owner alone.

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include "core/append_write.h"
#include "core/atomic_write.h"
#include "core/file_under.h"
#include "fixture_process.h"
#include "platform/win32/win32_held_folder.h"
#include "platform/win32/win32_security.h"

namespace velmora::platform::win32 {
namespace win32_held_writes_test {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        names.push_back(core::utf8_of_path(entry.path().filename()));
    }
    return names;
}

// `base`/Velmora/logs held, the base moved to `away` and another tree put at its path as `logs` is held: the held
// folder is then `away`/Velmora/logs, and the path leads to `base`/Velmora/logs, a folder of someone else's.
struct LedAway {
    fs::path base;
    fs::path away;
    std::unique_ptr<core::HeldFolder> held;

    fs::path kept() const { return away / "Velmora" / "logs"; }
    fs::path elsewhere() const { return base / "Velmora" / "logs"; }

    explicit LedAway(const wchar_t* name)
        : base(win32_test::test_folder() / name), away(win32_test::test_folder() / (std::wstring(name) + L"_moved"))
    {
        fs::remove_all(base);
        fs::remove_all(away);
        fs::create_directories(base);
        const fs::path logs = base / "Velmora" / "logs";
        const EntryReader leading_away = [this, logs](void* handle, const fs::path& path) {
            if (path == logs) {
                EXPECT_TRUE(MoveFileExW(base.c_str(), away.c_str(), 0)) << GetLastError();
                fs::create_directories(elsewhere());
            }
            return entry_facts_of(handle, path);
        };
        held = hold_folder_with(logs, 2, leading_away);
    }
};

// The replacing write's steps with the rename refused as a holder of the target refuses it: the in-place
// fallback then opens the target.
core::AtomicWriteSteps rename_refused()
{
    core::AtomicWriteSteps steps = core::system_write_steps();
    steps.rename_over = [](const core::NativeFile&, const core::FileInFolder&, const core::FileInFolder&) {
        return std::make_error_code(std::errc::permission_denied);
    };
    return steps;
}

// Wine renames and removes a file by the path it was opened with (its server keeps that path, which the move has
// made lead elsewhere), so a rename after the move fails here; on Windows it is by the handles. What is checked
// here is where each writer makes or opens its file: in the held folder, never where the path leads.
TEST(Win32HeldWrites, EachWriterOpensItsFileInTheHeldFolderWhateverItsPathLeadsToMeanwhile)
{
    struct Writer {
        const char* what;
        std::function<void(const core::HeldFolder&)> write;
    };
    const Writer writers[] = {
        {"the replacing write's temporary file",
         [](const core::HeldFolder& held) {
             static_cast<void>(core::replace_file(held, "config.json", "config.json", "written",
                                                  core::system_write_steps(), core::InPlaceFallback::No));
         }},
        {"a secret's temporary file, the account's alone",
         [](const core::HeldFolder& held) {
             static_cast<void>(core::replace_file(held, "config.json", "config.json", "written",
                                                  core::system_write_steps(core::NewFileAccess::owner_only),
                                                  core::InPlaceFallback::No));
         }},
        {"the in-place rewrite of a refused rename",
         [](const core::HeldFolder& held) {
             static_cast<void>(core::replace_file(held, "config.json", "config.json", "written", rename_refused(),
                                                  core::InPlaceFallback::WhenRenameRefused));
         }},
        {"the append to a journal",
         [](const core::HeldFolder& held) { EXPECT_FALSE(core::append_to_file(held, "config.json", "written")); }},
        {"the own file opened for reading and writing",
         [](const core::HeldFolder& held) {
             const core::OwnFileOpening opened = core::open_own_file(held, "config.json", core::OwnFileUse::read_write);
             ASSERT_FALSE(opened.error) << opened.error.message();
             DWORD written = 0;
             EXPECT_TRUE(WriteFile(reinterpret_cast<HANDLE>(opened.file.native()), "written", 7, &written, nullptr));
         }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        const LedAway led(L"held_writes");
        ASSERT_TRUE(fs::is_directory(led.kept()));
        ASSERT_TRUE(fs::is_directory(led.elsewhere()));

        writer.write(*led.held);

        EXPECT_EQ(names_in(led.elsewhere()), std::vector<std::string> {}) << "nothing where the path leads now";
        // The file itself, or (Wine, whose rename and removal go by the old path) the temporary file too, holds
        // the bytes.
        const std::vector<std::string> kept = names_in(led.kept());
        EXPECT_FALSE(kept.empty()) << "nothing written in the held folder";
        for (const std::string& name : kept) {
            EXPECT_EQ(read_all(led.kept() / core::path_from_utf8(name)), "written") << name;
        }
    }
}

// Whether this runs under Wine, whose ntdll names its own version.
bool under_wine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A move reaches its target folder by the held handle: the target's path led elsewhere once it is held, the file
// lands in the held target folder.
TEST(Win32HeldWrites, AMoveLandsInTheHeldTargetFolderWhateverItsPathLeadsToMeanwhile)
{
    if (under_wine()) {
        GTEST_SKIP() << "Wine takes a rename's new name from the path its root folder was opened with, which the "
                        "test's move of that folder makes lead elsewhere (a mount point made in place would not)";
    }
    const fs::path source_folder = win32_test::test_folder() / L"held_move_source";
    fs::remove_all(source_folder);
    fs::create_directories(source_folder);
    std::ofstream(source_folder / L"scan.jpg", std::ios::binary) << "scan";
    const auto source = core::hold_folder(source_folder, 0, core::FolderMaking::existing_only);
    const LedAway target(L"held_move_target");

    EXPECT_TRUE(source->move_to("scan.jpg", *target.held, "rejected.jpg"));

    EXPECT_EQ(names_in(target.elsewhere()), std::vector<std::string> {}) << "nothing where the path leads now";
    EXPECT_EQ(read_all(target.kept() / L"rejected.jpg"), "scan");
    EXPECT_FALSE(fs::exists(source_folder / L"scan.jpg"));
    EXPECT_FALSE(source->move_to("scan.jpg", *target.held, "rejected.jpg")) << "nothing left to move";
}

// The access list of `folder` as SDDL text, and whether it is protected (nothing inherited from the parent).
struct ReadList {
    std::wstring sddl;
    bool is_protected = false;
};

ReadList list_of(const fs::path& folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    std::wstring name = folder.wstring();
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor)
        != ERROR_SUCCESS) {
        return {};
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                         nullptr);
    ReadList read {.sddl = text == nullptr ? L"" : text, .is_protected = (control & SE_DACL_PROTECTED) != 0};
    LocalFree(text);
    LocalFree(descriptor);
    return read;
}

TEST(Win32OwnerOnlyFolder, GetsAProtectedListOfTheAccountAndSystemOrFails)
{
    const std::string account = current_account_sid();
    const std::wstring wide_account(account.begin(), account.end());
    // The list the folder is given, as Windows reads it back from its descriptor: the account and SYSTEM once each.
    const std::wstring expected = L"D:P(A;OICI;FA;;;" + wide_account + L")(A;OICI;FA;;;SY)";
    {
        const SecurityDescriptor built(protected_dacl_sddl(owner_only_folder_sids(account), true));
        LPWSTR text = nullptr;
        ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(built.get(), SDDL_REVISION_1,
                                                                         DACL_SECURITY_INFORMATION, &text, nullptr));
        EXPECT_EQ(std::wstring(text), expected);
        LocalFree(text);
    }
    EXPECT_EQ(owner_only_folder_sids("S-1-5-18"), std::vector<std::string> {"S-1-5-18"}) << "SYSTEM listed once";

    const fs::path root = win32_test::test_folder() / L"owner_only";
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path spool = root / L"trevalix" / L"spool";
    ASSERT_TRUE(core::make_owner_only_folder(root, spool));
    EXPECT_TRUE(fs::is_directory(spool));
    // A write whose folder is its owner's alone makes it so when it makes it again (removed meanwhile).
    const fs::path again = root / L"trevalix" / L"spool-again";
    const core::FileUnder piece {.root = root, .file = again / L"piece.pdf", .owner_only_levels = 1};
    EXPECT_TRUE(core::replace_file(piece, "sealed", core::system_write_steps(), core::InPlaceFallback::No).saved());
    EXPECT_EQ(read_all(piece.file), "sealed");
    // A folder that cannot be had (a file in the way of the root) is not restricted.
    std::ofstream(root / L"not a folder", std::ios::binary) << "file";
    EXPECT_FALSE(core::make_owner_only_folder(root / L"not a folder", root / L"not a folder" / L"spool"));

    // Whether the system keeps a list set on a folder at all: one set by the folder's path, read back.
    const fs::path control = root / L"control";
    fs::create_directories(control);
    set_protected_dacl(control, {account}, true);
    if (!list_of(control).is_protected) {
        GTEST_SKIP() << "this system keeps no access list set on a folder (Wine reads back its default one): the "
                        "list built and the call's success were checked";
    }
    for (const fs::path& folder : {spool, again}) {
        const ReadList read = list_of(folder);
        EXPECT_TRUE(read.is_protected) << core::utf8_of_path(folder);
        EXPECT_EQ(read.sddl, expected) << core::utf8_of_path(folder);
    }
}

} // namespace win32_held_writes_test
} // namespace velmora::platform::win32
