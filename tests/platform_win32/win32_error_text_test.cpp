// An error's text on a French Windows (Wine started in a French locale: the CTest entry test_platform_win32.french
// runs these with LC_ALL=fr_FR.UTF-8 and VELMORA_TEST_IN_FRENCH set): the system's own words, whole, in the
// start-stopped window for a refused lock ("Accès refusé", "Violation de partage"), and the program's own words for a
// documents folder's refusal, where the C runtime's message() gives its words in the ANSI code page (U+FFFD for each
// accent in the window) and "Unknown error" for the refusal of a link. The lines the logs and the start-up report
// carry read the same: the counter's refused log, a file the updater cannot make or replace (its package, its
// task's definition), a folder the system will not open or make, each with its path, in UTF-8 whole, where a
// std::system_error's what() appends the C runtime's words in the ANSI code page.

#include "core/error_text.h"

#include <cwchar>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include <windows.h>

#include <gtest/gtest.h>

#include "core/document_write.h"
#include "core/file_under.h"
#include "core/filesystem_steps.h"
#include "core/held_folder.h"
#include "core/utf8_path.h"
#include "counter/process/rotating_file_sink.h"
#include "fixture_process.h"
#include "platform/exclusive_file.h"
#include "platform/single_instance.h"
#include "platform/start_stop_notice.h"

namespace velmora::core {
namespace win32_error_text_test {

constexpr wchar_t IN_FRENCH_VARIABLE[] = L"VELMORA_TEST_IN_FRENCH";

bool in_french()
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_FRENCH;
}

// The text a message box showed, read by a hook on this thread's window procedures once the box has its texts,
// then the box closed as its OK button would.
thread_local std::wstring* seen_text = nullptr;

std::wstring window_text(HWND window)
{
    std::wstring text(1024, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

LRESULT CALLBACK on_window_event(int code, WPARAM wparam, LPARAM lparam)
{
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    if (code == HC_ACTION && seen_text != nullptr && call->message == WM_INITDIALOG) {
        EnumChildWindows(
            call->hwnd,
            [](HWND child, LPARAM) -> BOOL {
                wchar_t name[64] = {};
                GetClassNameW(child, name, 64);
                const std::wstring text = window_text(child);
                if (_wcsicmp(name, L"Static") == 0 && !text.empty()) {
                    *seen_text = text;
                }
                return TRUE;
            },
            0);
        PostMessageW(call->hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

std::wstring shown_text(const std::string& text)
{
    std::wstring seen;
    seen_text = &seen;
    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, on_window_event, nullptr, GetCurrentThreadId());
    platform::show_start_stopped("Velmora — démarrage impossible", text);
    UnhookWindowsHookEx(hook);
    seen_text = nullptr;
    return seen;
}

class ErrorTextInFrench : public testing::Test {
protected:
    void SetUp() override
    {
        if (GetEnvironmentVariableW(IN_FRENCH_VARIABLE, nullptr, 0) == 0) {
            GTEST_SKIP() << "run in a French locale by the CTest entry test_platform_win32.french";
        }
        ASSERT_TRUE(in_french()) << "Wine did not take the French locale";
    }
};

TEST_F(ErrorTextInFrench, TheSystemsCodesInItsFrenchWordsTheProgramsOwnForTheRest)
{
    EXPECT_EQ(error_text({ERROR_ACCESS_DENIED, std::system_category()}), "Accès refusé");
    // The C runtime's codes: the program's own words, a link's refusal among them.
    EXPECT_EQ(error_text(std::make_error_code(std::errc::permission_denied)), "Accès refusé");
    EXPECT_EQ(error_text(std::make_error_code(std::errc::too_many_symbolic_link_levels)),
              "Lien ou jonction à la place du dossier ou du fichier attendu");
    // A code the system has no message for is named by its number.
    EXPECT_EQ(error_text({0x2000ABCD, std::system_category()}), "erreur système n° 536914893");
}

TEST_F(ErrorTextInFrench, TheStartStoppedWindowSaysWhyTheLockWasRefusedInTheSystemsWordsWhole)
{
    const std::filesystem::path lock = platform::win32_test::test_folder() / L"velmora_refuse.lock";
    std::filesystem::remove(lock);
    // Another program (a backup, an antivirus) holds the lock file open, sharing nothing: its opening is refused.
    // Wine cannot refuse the access itself to this test's account, which is the machine's administrator.
    const HANDLE held = CreateFileW(lock.c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    std::string why;
    try {
        platform::InstanceFileLock::try_acquire(lock);
    } catch (const std::system_error& refused) {
        why = error_text(refused.code());
    }
    CloseHandle(held);
    std::filesystem::remove(lock);
    ASSERT_FALSE(why.empty()) << "the lock was taken";
    // The window's text as the counter words the lock's stop (counter::lock_stop_text, not built for Windows here).
    const std::string text = "Velmora ne peut pas démarrer : son fichier de verrou " + utf8_of_path(lock)
        + " ne peut pas être ouvert (" + why + "). Relancez Velmora ; si ce message revient, prévenez l'assistance.";
    // Wine's words for the sharing violation (Windows' are a longer sentence).
    EXPECT_EQ(shown_text(text),
              L"Velmora ne peut pas d\u00e9marrer : son fichier de verrou " + lock.wstring()
                  + L" ne peut pas \u00eatre ouvert (Violation de partage). Relancez Velmora ; si ce message revient, "
                    L"pr\u00e9venez l'assistance.");
    // Access refused said in the same window, whole.
    const std::string denied = error_text({ERROR_ACCESS_DENIED, std::system_category()});
    EXPECT_EQ(shown_text("ne peut pas être ouvert (" + denied + ")"),
              L"ne peut pas \u00eatre ouvert (Acc\u00e8s refus\u00e9)");
}

TEST_F(ErrorTextInFrench, ARefusedDocumentsFolderSaysTheRefusalInTheProgramsWords)
{
    const std::filesystem::path parent = platform::win32_test::test_folder() / L"OVELA_refus";
    std::filesystem::remove_all(parent);
    std::filesystem::create_directories(parent);
    // A file where the kind folder should be: refused, never replaced.
    const HANDLE planted
        = CreateFileW((parent / L"Entretiens").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(planted, INVALID_HANDLE_VALUE);
    CloseHandle(planted);
    std::exception_ptr failure;
    try {
        write_document(file_below(parent / L"Entretiens" / L"Fiche.pdf", 1, StrayFolder::refuse), "%PDF-1.7");
    } catch (const DocumentError&) {
        failure = std::current_exception();
    }
    std::filesystem::remove_all(parent);
    EXPECT_EQ(document_failure_text(failure, parent / L"Entretiens"),
              "dossier refusé : lien, jonction ou fichier à la place d'un dossier (dossier Entretiens)");
}

// Another program (a backup, an antivirus) holding `path` open, sharing nothing. Wine cannot refuse the access itself
// to this test's account, the machine's administrator: the system's refusals are those it gives that account.
struct HeldOpen {
    explicit HeldOpen(const std::filesystem::path& path)
        : handle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW, 0, nullptr))
    { }
    ~HeldOpen()
    {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    HANDLE handle;
};

std::string refusal_of(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "nothing refused";
}

// The counter's log refused: the line it tells on the error stream and keeps for the start-up report, which sends
// it to the server.
TEST_F(ErrorTextInFrench, TheCountersRefusedLogIsSaidWithItsPathAndCauseWholeInFrench)
{
    // Names without accents: Wine names a file on this machine's disk in the locale's character set, and the French
    // locale may be missing here.
    const std::filesystem::path folder = platform::win32_test::test_folder() / L"journal_refuse";
    const std::filesystem::path log = folder / L"velmora.log";
    std::optional<HeldOpen> held;
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string cause;
    };
    const Case cases[] = {
        {"a log another program holds: the system's words",
         [&] {
             held.emplace(log);
             ASSERT_NE(held->handle, INVALID_HANDLE_VALUE) << GetLastError();
         },
         "impossible d'ouvrir " + utf8_of_path(log) + " : Violation de partage"},
        {"a folder at its name: the program's own refusal",
         [&] {
             ASSERT_TRUE(CreateDirectoryW(log.c_str(), nullptr));
             ASSERT_TRUE(CreateDirectoryW((log / L"garde").c_str(), nullptr));
         },
         utf8_of_path(log) + " : dossier ou jonction à la place du fichier, rien n'y est écrit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
        c.plant();
        std::ostringstream told;
        const counter::RotatingFileSink sink(log, 1 << 20, 3, told);
        held.reset();
        const std::string line
            = "[LOG] Journal inaccessible (" + c.cause + ") : le programme continue sans velmora.log";
        EXPECT_EQ(sink.failure(), line);
        EXPECT_EQ(told.str(), line + "\n");
    }
    std::filesystem::remove_all(folder);
}

// What the updater logs when its package or its task's definition cannot be made ("Téléchargement échoué : ...",
// "recréation impossible : ..."), when its log's folder cannot be had and when its installer's log folder cannot be
// made ("Journal msiexec indisponible (...)"): the step, the path, the cause, whole.
TEST_F(ErrorTextInFrench, TheUpdatersFilesAndFoldersRefusedAreSaidWithTheirPathAndCauseWholeInFrench)
{
    const std::filesystem::path folder = platform::win32_test::test_folder() / L"mise_a_jour";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    // A package name another program holds.
    const std::filesystem::path package = folder / L"Velmora_wp_1.2.3.msi";
    std::string made;
    {
        const HeldOpen held(package);
        ASSERT_NE(held.handle, INVALID_HANDLE_VALUE) << GetLastError();
        made = refusal_of([&] { static_cast<void>(platform::ExclusiveFile::create(package)); });
    }
    EXPECT_EQ(made, "impossible de créer " + utf8_of_path(package) + " : Le fichier existe");
    // The task's definition held so: it cannot be replaced either.
    const std::filesystem::path definition = folder / L"Velmora Updater.xml";
    std::string replaced;
    {
        const HeldOpen held(definition);
        ASSERT_NE(held.handle, INVALID_HANDLE_VALUE) << GetLastError();
        replaced = refusal_of([&] { static_cast<void>(platform::recreate_exclusive_file(definition)); });
    }
    EXPECT_EQ(replaced,
              "impossible de remplacer " + utf8_of_path(definition)
                  + " : Fichier ou ressource occupé par un autre programme");
    // A log folder that is not there.
    const std::filesystem::path absent = folder / L"absent";
    EXPECT_EQ(refusal_of([&] { static_cast<void>(hold_folder(absent, 0, FolderMaking::existing_only)); }),
              "impossible d'ouvrir " + utf8_of_path(absent) + " : Fichier introuvable");
    // The installer's log folder below a file, the package left there ("Journal msiexec indisponible (...)").
    const std::filesystem::path installer_logs = package / L"journaux";
    EXPECT_EQ(refusal_of([&] { create_folders(installer_logs); }),
              "impossible de créer le dossier " + utf8_of_path(installer_logs) + " : Ce n'est pas un dossier");
    std::filesystem::remove_all(folder);
}

} // namespace win32_error_text_test
} // namespace velmora::core
