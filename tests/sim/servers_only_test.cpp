// The command printed for starting the counter by hand sets and removes its variables as a shell reads them, and
// starts the program in the folder it is given.
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "sim/servers_only.h"

namespace servers_only_test {

TEST(ServersOnly, TheCommandGivesTheProgramItsEnvironmentAndFolderThroughTheShell)
{
    const velmora::sim::CounterProcess::Environment environment{
        {"VELMORA_SIM_DESK", "/tmp/a b/desk.json"},
        {"VELMORA_TOKEN_TEXT", "it's $HOME `x`"},
        {"QT_QPA_PLATFORM", std::nullopt},
    };
    const QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::filesystem::path folder = std::filesystem::path(root.path().toStdString()) / "it's home";
    std::filesystem::create_directory(folder);
    // The program is the shell's printf: it prints the variables and the folder as the started program sees them.
    const std::string command = velmora::sim::shell_command(environment, "/bin/sh", folder) + " -c "
        + "'printf \"%s|%s|%s|%s\" \"$VELMORA_SIM_DESK\" \"$VELMORA_TOKEN_TEXT\" "
          "\"${QT_QPA_PLATFORM-unset}\" \"$(pwd -P)\"'";
    const std::unique_ptr<FILE, int (*)(FILE*)> shell(popen(("QT_QPA_PLATFORM=xcb " + command).c_str(), "r"), pclose);
    ASSERT_NE(shell, nullptr);
    std::array<char, 1024> buffer {};
    const std::size_t read = std::fread(buffer.data(), 1, buffer.size() - 1, shell.get());
    EXPECT_EQ(std::string(buffer.data(), read),
              "/tmp/a b/desk.json|it's $HOME `x`|unset|" + std::filesystem::canonical(folder).string())
        << command;
}

} // namespace servers_only_test
