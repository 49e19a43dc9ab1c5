// The command printed for starting the counter by hand sets and removes its variables as a shell reads them.
#include <array>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "sim/servers_only.h"

namespace servers_only_test {

TEST(ServersOnly, TheCommandGivesTheProgramItsEnvironmentThroughTheShell)
{
    const velmora::sim::CounterProcess::Environment environment{
        {"VELMORA_SIM_DESK", "/tmp/a b/desk.json"},
        {"VELMORA_TOKEN_TEXT", "it's $HOME `x`"},
        {"QT_QPA_PLATFORM", std::nullopt},
    };
    // The program is the shell's printf: it prints the variables as the started program would see them.
    const std::string command = velmora::sim::shell_command(environment, "/bin/sh") + " -c "
                                + "'printf \"%s|%s|%s\" \"$VELMORA_SIM_DESK\" \"$VELMORA_TOKEN_TEXT\" "
                                  "\"${QT_QPA_PLATFORM-unset}\"'";
    const std::unique_ptr<FILE, int (*)(FILE*)> shell(popen(("QT_QPA_PLATFORM=xcb " + command).c_str(), "r"), pclose);
    ASSERT_NE(shell, nullptr);
    std::array<char, 256> buffer{};
    const std::size_t read = std::fread(buffer.data(), 1, buffer.size() - 1, shell.get());
    EXPECT_EQ(std::string(buffer.data(), read), "/tmp/a b/desk.json|it's $HOME `x`|unset") << command;
}

} // namespace servers_only_test
