// An error's text on a French Windows (Wine started in a French locale: the CTest entry test_platform_win32.french
// runs these with LC_ALL=fr_FR.UTF-8 and VELMORA_TEST_IN_FRENCH set): the system's own words, whole, in the
// start-stopped window for a refused lock ("Accès refusé", "Violation de partage"), and the program's own words for a
// documents folder's refusal, where the C runtime's message() gives its words in the ANSI code page (U+FFFD for each
// accent in the window) and "Unknown error" for the refusal of a link.

#include "core/error_text.h"

#include <cwchar>
#include <filesystem>
#include <string>
#include <system_error>

#include <windows.h>

#include <gtest/gtest.h>

#include "core/document_write.h"
#include "core/file_under.h"
#include "core/utf8_path.h"
#include "fixture_process.h"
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

} // namespace win32_error_text_test
} // namespace velmora::core
