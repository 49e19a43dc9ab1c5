#include "core/values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include <gtest/gtest.h>

namespace velmora::core {
namespace values_test {

using namespace std::string_literals;
using namespace std::string_view_literals;
using nlohmann::json;
using nlohmann::ordered_json;

// Every coercion must read both JSON flavours alike; the cases are written as JSON texts and read into both.
json plain(std::string_view text) { return json::parse(text); }
ordered_json ordered(std::string_view text) { return ordered_json::parse(text); }

TEST(ValuesTruthy, FollowsPythonTruth)
{
    const struct {
        std::string_view json_text;
        bool expected;
    } cases[] = {
        {"null", false},  {"false", false}, {"true", true},     {"0", false},     {"-1", true},
        {"0.0", false},   {"0.5", true},    {"\"\"", false},    {"\" \"", true},  {"\"0\"", true},
        {"\"false\"", true}, {"[]", false}, {"[0]", true},      {"{}", false},    {"{\"a\": null}", true},
        {"18446744073709551615", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truthy(plain(c.json_text)), c.expected) << c.json_text;
        EXPECT_EQ(truthy(ordered(c.json_text)), c.expected) << c.json_text;
    }
    EXPECT_TRUE(truthy(json(std::nan(""))));
}

TEST(ValuesAsBool, ReadsSwitchWordsAndFallsBackOnAnythingElse)
{
    // nullopt: the fallback is returned, whichever it is.
    const struct {
        std::string_view json_text;
        std::optional<bool> expected;
    } cases[] = {
        {"true", true},         {"false", false},       {"1", true},           {"0", false},
        {"2", true},            {"-0.0", false},        {"0.1", true},         {"\"1\"", true},
        {"\"0\"", false},       {"\" TRUE \"", true},   {"\"False\"", false},  {"\"yes\"", true},
        {"\"No\"", false},      {"\"on\"", true},       {"\"OFF\"", false},    {"\"Oui\"", true},
        {"\"non\"", false},     {"\"\"", false},        {"\"   \"", false},    {"\"\\ttrue\\n\"", true},
        {"\"2\"", std::nullopt}, {"\"vrai\"", std::nullopt}, {"\"t\"", std::nullopt}, {"null", std::nullopt},
        {"[]", std::nullopt},   {"[1]", std::nullopt},  {"{}", std::nullopt},
    };
    for (const auto& c : cases) {
        for (const bool fallback : {false, true}) {
            const bool expected = c.expected.value_or(fallback);
            EXPECT_EQ(as_bool(plain(c.json_text), fallback), expected) << c.json_text << " fallback " << fallback;
            EXPECT_EQ(as_bool(ordered(c.json_text), fallback), expected) << c.json_text << " fallback " << fallback;
        }
    }
}

TEST(ValuesSwitchValue, ReadsTheWordsAndGivesOtherValuesTheirTruth)
{
    const struct {
        std::string_view json_text;
        bool expected;
    } cases[] = {
        {"true", true},       {"false", false},        {"0", false},       {"3", true},
        {"\"false\"", false}, {"\" Non \"", false},    {"\"off\"", false}, {"\"0\"", false},
        {"\"\"", false},      {"\"oui\"", true},       {"\"ON\"", true},   {"\"peut-être\"", true},
        {"null", false},      {"[]", false},           {"[0]", true},      {"{}", false},
        {"\"faux\"", false},  {"\" FAUX\\n\"", false}, {"\"Vrai\"", true}, {"\"fausse\"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(switch_value(plain(c.json_text)), c.expected) << c.json_text;
        EXPECT_EQ(switch_value(ordered(c.json_text)), c.expected) << c.json_text;
    }
}

TEST(ValuesToInt, ConvertsNumbersAndNumericTextsAsPythonIntOfFloat)
{
    const struct {
        std::string_view json_text;
        std::optional<long long> expected;
    } cases[] = {
        {"12", 12},
        {"-3", -3},
        {"true", 1},
        {"false", 0},
        {"12.7", 12},
        {"-12.7", -12},
        {"-0.5", 0},
        {"9223372036854775807", 9223372036854775807LL},
        {"18446744073709551615", std::nullopt},
        {"1e19", std::nullopt},
        {"\"12\"", 12},
        {"\" +12 \"", 12},
        {"\"-3\"", -3},
        {"\"12.0\"", 12},
        {"\"12.7\"", 12},
        {"\"-12.7\"", -12},
        {"\"1e3\"", 1000},
        {"\".5\"", 0},
        {"\"5.\"", 5},
        {"\"\\u00a012\\u202f\"", 12},
        {"\"9223372036854775807\"", 9223372036854775807LL},
        {"\"-9223372036854775808\"", std::numeric_limits<long long>::min()},
        {"\"9223372036854775808\"", std::nullopt},
        {"\"1e-400\"", 0},
        {"\"\"", std::nullopt},
        {"\"  \"", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"\"12abc\"", std::nullopt},
        {"\"1,5\"", std::nullopt},
        {"\"1 2\"", std::nullopt},
        {"\"--1\"", std::nullopt},
        {"\"+-1\"", std::nullopt},
        {"\"+\"", std::nullopt},
        {"\"0x10\"", std::nullopt},
        {"\"1_000\"", std::nullopt},
        {"\"nan\"", std::nullopt},
        {"\"-inf\"", std::nullopt},
        {"\"1e400\"", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_int(plain(c.json_text)), c.expected) << c.json_text;
        EXPECT_EQ(to_int(ordered(c.json_text)), c.expected) << c.json_text;
        EXPECT_EQ(to_int_or(plain(c.json_text), -77), c.expected.value_or(-77)) << c.json_text;
        EXPECT_EQ(to_int_or(ordered(c.json_text), -77), c.expected.value_or(-77)) << c.json_text;
    }
    EXPECT_EQ(to_int(json(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(to_int(json(std::nan(""))), std::nullopt);
}

TEST(ValuesToFloat, ConvertsNumbersAndDotDecimalTextsAndRefusesNonFinite)
{
    const struct {
        std::string_view json_text;
        std::optional<double> expected;
    } cases[] = {
        {"1.5", 1.5},
        {"-2", -2.0},
        {"true", 1.0},
        {"false", 0.0},
        {"18446744073709551615", 18446744073709551615.0},
        {"\"1.5\"", 1.5},
        {"\" -1.5 \"", -1.5},
        {"\"+2\"", 2.0},
        {"\".5\"", 0.5},
        {"\"5.\"", 5.0},
        {"\"-2e3\"", -2000.0},
        {"\"1E-2\"", 0.01},
        {"\"0.1\"", 0.1},
        {"\"1e-400\"", 0.0},
        {"\"1,5\"", std::nullopt},
        {"\"1.5.2\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\".\"", std::nullopt},
        {"\"e5\"", std::nullopt},
        {"\"1e\"", std::nullopt},
        {"\"nan\"", std::nullopt},
        {"\"NaN\"", std::nullopt},
        {"\"inf\"", std::nullopt},
        {"\"-Infinity\"", std::nullopt},
        {"\"1e400\"", std::nullopt},
        {"\"0x1p3\"", std::nullopt},
        {"\"- 1\"", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"null", std::nullopt},
        {"[1.5]", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_float(plain(c.json_text)), c.expected) << c.json_text;
        EXPECT_EQ(to_float(ordered(c.json_text)), c.expected) << c.json_text;
        EXPECT_EQ(to_float_or(plain(c.json_text), -7.5), c.expected.value_or(-7.5)) << c.json_text;
        EXPECT_EQ(to_float_or(ordered(c.json_text), -7.5), c.expected.value_or(-7.5)) << c.json_text;
    }
    EXPECT_EQ(to_float(json(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(to_float(ordered_json(-std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(to_float(json(std::nan(""))), std::nullopt);
    // A text "-0" keeps the sign of zero, as float("-0") does.
    EXPECT_TRUE(std::signbit(*to_float(json("-0"))));
}

TEST(ValuesClamp, ClampsConvertedValuesButNeverTheFallback)
{
    EXPECT_EQ(clamp_value(5, 0, 10), 5);
    EXPECT_EQ(clamp_value(-5, 0, 10), 0);
    EXPECT_EQ(clamp_value(15, 0, 10), 10);
    EXPECT_EQ(clamp_value(5, 10, 0), 10); // max(lo, min(v, hi)) with lo > hi gives lo
    EXPECT_DOUBLE_EQ(clamp_value(0.25, 0.5, 1.0), 0.5);

    EXPECT_EQ(clamp_float_or(json("2.5"), 0.0, 1.0, 0.3), 1.0);
    EXPECT_EQ(clamp_float_or(ordered_json(-4), 0.0, 1.0, 0.3), 0.0);
    EXPECT_EQ(clamp_float_or(json(0.75), 0.0, 1.0, 0.3), 0.75);
    EXPECT_EQ(clamp_float_or(json("abc"), 0.0, 1.0, 5.0), 5.0);
    EXPECT_EQ(clamp_float_or(ordered_json(nullptr), 0.0, 1.0, -5.0), -5.0);

    EXPECT_EQ(clamp_int_or(json("120"), 1, 60, 30), 60);
    EXPECT_EQ(clamp_int_or(ordered_json("0.9"), 1, 60, 30), 1);
    EXPECT_EQ(clamp_int_or(json(true), 5, 60, 30), 5);
    EXPECT_EQ(clamp_int_or(json(45), 1, 60, 30), 45);
    EXPECT_EQ(clamp_int_or(json("soon"), 1, 60, 500), 500);
    EXPECT_EQ(clamp_int_or(ordered_json::array(), 1, 60, -1), -1);
}

TEST(ValuesRounding, RoundsTheExactValueHalvesToEvenAsPythonRound)
{
    // Expected values from Python 3: round(x, ndigits).
    const struct {
        double x;
        int ndigits;
        double expected;
    } cases[] = {
        {0.5, 0, 0.0},
        {1.5, 0, 2.0},
        {2.5, 0, 2.0},
        {-1.5, 0, -2.0},
        {-2.5, 0, -2.0},
        {0.49999999999999994, 0, 0.0},
        {2.675, 2, 2.67},
        {1.005, 2, 1.0},
        {0.125, 2, 0.12},
        {0.375, 2, 0.38},
        {-0.125, 2, -0.12},
        {1.25, 1, 1.2},
        {1.35, 1, 1.4},
        {12.345, 5, 12.345},
        {1234.5678, -2, 1200.0},
        {250.0, -2, 200.0},
        {350.0, -2, 400.0},
        {250.4, -2, 300.0},
        {-250.0, -2, -200.0},
        {9.5, -1, 10.0},
        {2.5, -1, 0.0},
        {99999.5, -5, 100000.0},
        {1e300, -300, 1e300},
        {5e-324, 323, 0.0},
        {5e-324, 400, 5e-324},
        {123.0, -400, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(round_half_even(c.x, c.ndigits), c.expected) << c.x << " to " << c.ndigits;
    }
}

TEST(ValuesRounding, KeepsTheSignOfZeroAndPassesNonFiniteThrough)
{
    for (const auto& [x, ndigits] : {std::pair{-0.5, 0}, std::pair{-0.001, 2}, std::pair{-4.0, -1}}) {
        const double r = round_half_even(x, ndigits);
        EXPECT_EQ(r, 0.0) << x;
        EXPECT_TRUE(std::signbit(r)) << x;
    }
    EXPECT_FALSE(std::signbit(round_half_even(0.4)));
    EXPECT_TRUE(std::isnan(round_half_even(std::nan(""), 2)));
    EXPECT_EQ(round_half_even(-std::numeric_limits<double>::infinity(), 1), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(round_half_even(1.7976931348623157e308, -308), std::numeric_limits<double>::infinity());
}

TEST(ValuesRounding, IntegerRoundingHalvesToEvenAndSaturates)
{
    const struct {
        double x;
        long long expected;
    } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-2.5, -2}, {3.7, 4}, {-3.7, -4},
        {1e18 + 1, 1000000000000000000LL},
        {1e30, std::numeric_limits<long long>::max()},
        {-1e30, std::numeric_limits<long long>::min()},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(round_half_even_int(c.x), c.expected) << c.x;
    }
}

TEST(ValuesPythonText, FloatsUseReprForm)
{
    // Expected values from Python 3: repr(x).
    const struct {
        double x;
        std::string_view expected;
    } cases[] = {
        {1.0, "1.0"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {100.0, "100.0"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0001, "0.0001"},
        {1e-5, "1e-05"},
        {2.5e-5, "2.5e-05"},
        {123456789012345.6, "123456789012345.6"},
        {1234567890123456.7, "1234567890123456.8"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1e22, "1e+22"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(py_float_text(c.x), c.expected) << c.expected;
    }
}

TEST(ValuesPythonText, FloatTextReadsBackToTheSameDouble)
{
    for (const double x : {0.1 + 0.2, 2.675, 1e-7, 9007199254740993.0, 1.7976931348623157e308, 2.2250738585072014e-308,
                           -123.456e-10, 4.35, 299792458.0}) {
        const std::string text = py_float_text(x);
        double back = 0.0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(ec, std::errc()) << text;
        EXPECT_EQ(end, text.data() + text.size()) << text;
        EXPECT_EQ(back, x) << text;
    }
}

TEST(ValuesPythonText, TextReprChoosesQuotesAndEscapesAsPython)
{
    // Expected values from Python 3: repr(text).
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"abc", "'abc'"},
        {"", "''"},
        {"it's", R"("it's")"},
        {R"(say "hi")", R"('say "hi"')"},
        {R"(both ' and ")", R"('both \' and "')"},
        {R"(back\slash)", R"('back\\slash')"},
        {"line\nbreak\ttab\rret", R"('line\nbreak\ttab\rret')"},
        {"\x00\x1f\x7f"sv, R"('\x00\x1f\x7f')"},
        {"é café", "'é café'"},
        {"12\u00a0€", R"('12\xa0€')"},
        {"zero\u200bwidth", R"('zero\u200bwidth')"},
        {"\U0001F600", "'\U0001F600'"},
        {"\ue000", R"('\ue000')"},
        {"\U000E0001", R"('\U000e0001')"},
        {"\u0085", R"('\x85')"},
        {"bad \xff byte", R"('bad \xff byte')"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(py_repr_text(c.text), c.expected) << c.expected;
    }
}

TEST(ValuesPythonText, ListsOptionalsAndConstants)
{
    EXPECT_EQ(py_list_text({}), "[]");
    EXPECT_EQ(py_list_text({"a"}), "['a']");
    EXPECT_EQ(py_list_text({"a", "it's", "é"}), R"(['a', "it's", 'é'])");
    EXPECT_EQ(py_optional_text(std::nullopt), "None");
    EXPECT_EQ(py_optional_text("None of it"s), "None of it");
    EXPECT_EQ(py_optional_text(""s), "");
    EXPECT_EQ(py_bool(true), "True");
    EXPECT_EQ(py_bool(false), "False");
    EXPECT_EQ(py_none(), "None");
}

TEST(ValuesPythonText, ValueTextIsPythonStrOfTheLoadedValue)
{
    // Expected values from Python 3: str(json.loads(text)).
    const struct {
        std::string_view json_text;
        std::string_view expected;
    } cases[] = {
        {"null", "None"},
        {"true", "True"},
        {"-12", "-12"},
        {"1.5", "1.5"},
        {"2.0", "2.0"},
        {"\"text\"", "text"},
        {"\"it's\"", "it's"},
        {"[]", "[]"},
        {"{}", "{}"},
        {R"([1, "a", [false]])", "[1, 'a', [False]]"},
        {R"({"a": 1, "b": [true, null], "c": "x'y", "d": 1.0, "e": {"f": 1e16}, "g": 18446744073709551615, "h": -0.0})",
         R"({'a': 1, 'b': [True, None], 'c': "x'y", 'd': 1.0, 'e': {'f': 1e+16}, 'g': 18446744073709551615, 'h': -0.0})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(py_value_text(ordered(c.json_text)), c.expected) << c.json_text;
    }
    // The plain flavour sorts its keys; the text follows whatever order the value holds.
    EXPECT_EQ(py_value_text(plain(R"({"b": "é", "a": [1.0e-5]})")), "{'a': [1e-05], 'b': 'é'}");
    EXPECT_EQ(py_value_text(ordered(R"({"b": "é", "a": [1.0e-5]})")), "{'b': 'é', 'a': [1e-05]}");
}

} // namespace
} // namespace velmora::core
