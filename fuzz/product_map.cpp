// A product map file as the eligibility server may serve it: any bytes, read as the refresh checks a download and
// as the resolver reads the map in service. Properties:
// - neither the check nor the map throws, and the check's verdict is one of its four;
// - every query ends by its deadline on the injected clock (here one running eight times faster than the
//   machine's, so that libFuzzer's time limit sees a query that would not);
// - a file the check accepts is read in service with rows and the meta the check read.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "fuzz_support.h"
#include "rarazuvuv/product_map.h"
#include "rarazuvuv/product_map_check.h"

namespace {

class HurriedClock final : public velmora::core::Clock {
public:
    double wall() const override { return 1'800'000'000.0; }
    double monotonic() const override
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return 8.0 * std::chrono::duration<double>(since).count();
    }
};

const velmora::fuzz::ScratchFolder scratch("product_map");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using velmora::fuzz::check;
    namespace rz = velmora::rarazuvuv;
    const std::filesystem::path file = scratch.path() / "map.db";
    velmora::fuzz::write_bytes(file, std::string_view(reinterpret_cast<const char*>(data), size));

    const auto clock = std::make_shared<const HurriedClock>();
    const std::string verdict = rz::validate_map_file(file, std::string("42"), *clock);
    check(verdict.empty() || verdict == rz::MAP_INVALID || verdict == rz::MAP_WRONG_PHARMA || verdict == rz::MAP_ARITH,
          "the verdict is one of the check's");

    rz::SqliteMap map(file, clock);
    const rz::ProductMapMeta meta = map.meta();
    const long long rows = map.row_count();
    check(rows >= 0, "a row count is never negative");
    (void)map.lookup(123456789);
    if (verdict.empty()) {
        check(rows > 0, "an accepted map has rows in service");
        const auto num_pharma = meta.find("num_pharma");
        check(num_pharma != meta.end() && rz::stored_value_text(num_pharma->second) == "42",
              "an accepted map is this pharmacy's in service too");
    }
    return 0;
}
