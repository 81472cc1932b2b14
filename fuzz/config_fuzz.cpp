// load_checker_config on any JSON object (and on any array the load hook converts): never an
// exception, and every field holds what an independent reading of its key gives: the member when
// it has the key's type (u32: an integer from 0 to 4294967294), the default otherwise, and the
// four file names put below the executable's directory unless they start with "/".
#include "checker/config.hpp"
#include "checker/remote_descriptor.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/common/config_keys.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace checker::fuzz {
namespace {

const std::string kExecutableDir = "/opt/tavrik/bin/";

void check_config(const json_t* document, const CheckerConfig& config) {
    for (const test::TextKey& k : test::kConfigTextKeys) {
        const json_t* member = json_object_get(document, k.name);
        std::string expected = json_is_string(member) ? std::string(json_string_value(member),
                                                                    json_string_length(member))
                                                      : k.default_value;
        if (k.file_name && !expected.empty() && expected[0] != '/') {
            expected = kExecutableDir + expected;
        }
        check(config.*k.member == expected, std::string("wrong value for ") + k.name);
    }
    for (const test::NumberKey& k : test::kConfigNumberKeys) {
        const json_t* member = json_object_get(document, k.name);
        const bool usable = json_is_integer(member) && json_integer_value(member) >= 0 &&
                            json_integer_value(member) <= 4294967294LL;
        const std::uint32_t expected =
            usable ? static_cast<std::uint32_t>(json_integer_value(member)) : k.default_value;
        check(config.*k.member == expected, std::string("wrong value for ") + k.name);
    }
    for (const test::FlagKey& k : test::kConfigFlagKeys) {
        const json_t* member = json_object_get(document, k.name);
        const bool expected = json_is_boolean(member) ? json_is_true(member) : k.default_value;
        check(config.*k.member == expected, std::string("wrong value for ") + k.name);
    }
}

} // namespace
} // namespace checker::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace checker;
    using namespace checker::fuzz;
    json_error_t error{};
    JsonPtr document(json_loadb(reinterpret_cast<const char*>(data), size, kJsonLoadFlags, &error));
    if (json_is_array(document.get())) {
        // A configuration file is offered to the conversion first, like every file the checker
        // loads; only a DM response that converts is read as a configuration.
        try {
            document = convert_remote_descriptor(std::move(document));
        } catch (const CheckerException&) {
            return 0;
        }
    }
    if (!json_is_object(document.get())) {
        return 0;
    }
    check_config(document.get(), load_checker_config(document, kExecutableDir));
    return 0;
}
