#include "rarazuvuv/product_code.h"

#include "core/ascii.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::rarazuvuv {

std::string ean13_check_digit(std::string_view base12)
{
    if (base12.size() != 12 || !core::is_ascii_digits(base12)) {
        throw std::invalid_argument("ean13_check_digit needs twelve decimal digits");
    }
    int sum = 0;
    for (std::size_t index = 0; index < base12.size(); ++index) {
        const int digit = base12[index] - '0';
        sum += (index % 2 == 0) ? digit : 3 * digit;
    }
    const int check = (10 - sum % 10) % 10;
    return std::string(1, static_cast<char>('0' + check));
}

std::optional<std::string> cip13_from_pid(std::string_view pid)
{
    if (pid.size() != 9 || pid.front() != '1' || !core::is_ascii_digits(pid)) {
        return std::nullopt;
    }
    std::string base12(CIP13_PREFIX);
    base12.append(pid.substr(1));
    return base12 + ean13_check_digit(base12);
}

std::optional<std::string> cip13_from_pid(long long pid)
{
    return cip13_from_pid(std::to_string(pid));
}

} // namespace velmora::rarazuvuv
