/*
 * Checks the front end's text validators and converters against tables of inputs. An id or a date
 * is exactly eight ASCII digits. A card number is nine or more digits whose value fits in a signed
 * 64-bit integer. An amount is digits with at most one point, and the empty text counts as an
 * amount.
 */
#include <gtest/gtest.h>

#include <string>

#include "screens/FrontEnd.h"

TEST(Validators, IdAndDate) {
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"12345678", true},   {"00000000", true},   {"20201399", true},
        {"1234567", false},   {"123456789", false}, {"1234 678", false},
        {"1234.678", false},  {"", false},          {"1234567a", false},
        {"-1234567", false},  {"学号1234", false},  {std::string("1234\0" "678", 8), false},
    };
    // Both checks share one table, so is_id and is_date must agree on every case; the last case is
    // built with an explicit length so that its middle NUL stays inside the eight bytes.
    for (const auto& c : cases) {
        // The input is printed between quotes so that empty and blank cases can be told apart in a
        // failure message.
        EXPECT_EQ(is_id(c.text), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(is_date(c.text), c.ok) << '"' << c.text << '"';
    }
}

TEST(Validators, CardNumber) {
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"12345678", false},
        {"123456789", true},
        {"100012345", true},
        {"000000000", true},
        {"9223372036854775807", true},
        {"9223372036854775808", false},
        {"99999999999999999999", false},
        {"10000000000000000000", false},
        {"00009223372036854775807", true},
        {"00009223372036854775808", false},
        {"12345678a", false},
        {"1234 56789", false},
        {"", false},
        {"+123456789", false},
    };
    // Leading zeros do not count against the limit: with four of them, 2^63 - 1 still passes and
    // 2^63 fails.
    for (const auto& c : cases) EXPECT_EQ(is_num(c.text), c.ok) << '"' << c.text << '"';
}

TEST(Validators, Money) {
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"0", true},    {"500", true},    {"12.5", true}, {"1.", true},    {".5", true},
        {".", true},    {"", true},       {"1.2.3", false}, {"-5", false}, {"1e3", false},
        {" ", false},   {"1 ", false},    {"..", false},  {"１", false},   {"12,5", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_money(c.text), c.ok) << '"' << c.text << '"';
}

TEST(Converters, WholeNumbers) {
    EXPECT_EQ(change_id("00012345"), 12345);
    EXPECT_EQ(change_id("00000000"), 0);
    EXPECT_EQ(change_id("99999999"), 99999999);
    EXPECT_EQ(change_date("20200701"), 20200701);
    EXPECT_EQ(change_num("100012345"), 100012345);
    EXPECT_EQ(change_num("9223372036854775807"), INT64_C(9223372036854775807));
    EXPECT_EQ(change_num("0000000000123"), 123);
}

TEST(Converters, Money) {
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"12.34", 1234.0 / 100}, {"5.", 5},   {".5", 0.5},   {"12.340", 12340.0 / 1000},
        {"007", 7},              {".", 0},    {"", 0},       {"0.1", 0.1},
        {"00.10", 0.1},          {"500", 500}, {"499.99", 49999.0 / 100},
    };
    // The doubles are compared exactly, so each result must equal the quotient written in the
    // table, such as 1234.0 / 100 for "12.34".
    for (const auto& c : cases) EXPECT_EQ(change_money(c.text), c.value) << '"' << c.text << '"';
}
