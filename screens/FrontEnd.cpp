// Validators and converters of the numbers typed into the forms.
#include "screens/FrontEnd.h"

#include <cstring>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(const std::string& text) {
    for (char c : text) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// Unsigned arithmetic: wraps like the 32- or 64-bit sum instead of overflowing, should
// a caller ever skip its validator.
template <typename Unsigned>
Unsigned digits_value(const std::string& text) {
    Unsigned value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<Unsigned>(static_cast<unsigned char>(c) - 48u);
    }
    return value;
}

}  // namespace

bool is_id(std::string text) { return text.size() == 8 && all_digits(text); }

bool is_date(std::string text) { return text.size() == 8 && all_digits(text); }

bool is_num(std::string text) {
    if (text.size() <= 8 || !all_digits(text)) return false;
    // Leading zeros add nothing to the value, so only the rest is compared.
    std::size_t first = text.find_first_not_of('0');
    if (first == std::string::npos) return true;
    static const char kMax[] = "9223372036854775807";
    const std::size_t max_len = sizeof kMax - 1;
    std::size_t len = text.size() - first;
    if (len != max_len) return len < max_len;
    return std::strncmp(text.c_str() + first, kMax, max_len) <= 0;
}

bool is_money(std::string text) {
    bool point = false;
    for (char c : text) {
        if (c == '.') {
            if (point) return false;
            point = true;
        } else if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

int change_id(std::string text) { return static_cast<int>(digits_value<uint32_t>(text)); }

int change_date(std::string text) { return static_cast<int>(digits_value<uint32_t>(text)); }

int64_t change_num(std::string text) {
    return static_cast<int64_t>(digits_value<uint64_t>(text));
}

double change_money(std::string text) {
    double value = 0;
    double divisor = 1;
    bool point = false;
    for (char c : text) {
        if (point) divisor *= 10;
        if (c == '.') {
            point = true;
        } else {
            value = value * 10 + (static_cast<unsigned char>(c) - 48);
        }
    }
    return value / divisor;
}
