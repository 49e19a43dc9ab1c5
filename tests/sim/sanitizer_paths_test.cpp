// The files and folders the sanitizers' options name, read as their runtimes read the options.
#include <map>

#include <gtest/gtest.h>

#include "sim/sanitizer_paths.h"

namespace sanitizer_paths_test {

using Paths = std::vector<std::filesystem::path>;

TEST(SanitizerPaths, EachFileAndFolderTheOptionsNameIsFoundAsTheRuntimeReadsThem)
{
    const struct {
        const char* options;
        Paths named;
    } cases[] = {
        // The thread run's: its suppressions, and the folder its reports go to (the runtime adds ".<pid>").
        {"suppressions=/c/scripts/sanitizers/tsan.supp:halt_on_error=0:log_path=/c/build-tsan/tsan-reports/report",
         {"/c/scripts/sanitizers/tsan.supp", "/c/build-tsan/tsan-reports"}},
        // Blanks and commas part options too; a quoted value is taken whole, its blanks and colons with it.
        {"detect_leaks=1,suppressions=/l.supp print_suppressions=0", {"/l.supp"}},
        {"suppressions=\"/a b/x.supp\" log_path='/c:d/r/report':verbosity=0", {"/a b/x.supp", "/c:d/r"}},
        {"external_symbolizer_path=/usr/bin/llvm-symbolizer:coverage_dir=/cov:include=/f/flags:include_if_exists=/g",
         {"/usr/bin/llvm-symbolizer", "/cov", "/f/flags", "/g"}},
        // No file: the standard streams, a relative path (the program's own folder's), an option that names none.
        {"log_path=stderr:suppressions=scripts/x.supp:log_path=stdout:exitcode=0:strip_path_prefix=/work/", {}},
        // The runtime stops at a word without a value, and at a quote left open.
        {"verbosity suppressions=/x.supp", {}},
        {"suppressions=/x.supp:log_path='/r/report", {"/x.supp"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velmora::sim::sanitizer_option_paths(c.options), c.named) << c.options;
    }
    // Every runtime's variable is read, and none other.
    const std::map<std::string, std::string> environment {{"ASAN_OPTIONS", "suppressions=/asan.supp"},
                                                          {"LSAN_OPTIONS", "suppressions=/lsan.supp"},
                                                          {"UBSAN_OPTIONS", "suppressions=/ubsan.supp"},
                                                          {"TSAN_OPTIONS", "log_path=/reports/report"},
                                                          {"VELMORA_OPTIONS", "suppressions=/other.supp"}};
    EXPECT_EQ(velmora::sim::sanitizer_paths([&environment](const std::string& name) -> std::optional<std::string> {
                  const auto value = environment.find(name);
                  return value != environment.end() ? std::optional<std::string>(value->second) : std::nullopt;
              }),
              (Paths {"/asan.supp", "/lsan.supp", "/ubsan.supp", "/reports"}));
}

} // namespace sanitizer_paths_test
