// A test's JSON text as the support library holds it. A text that does not parse is a fault of
// the test: it fails the test and gives a null value.
#pragma once

#include "support/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace test {

inline checker::JsonPtr parse_json(const std::string& text) {
    json_error_t error{};
    checker::JsonPtr value(json_loadb(text.data(), text.size(), JSON_DECODE_ANY, &error));
    if (!value) {
        ADD_FAILURE() << "fixture is not JSON: " << text << ": " << error.text;
    }
    return value;
}

} // namespace test
