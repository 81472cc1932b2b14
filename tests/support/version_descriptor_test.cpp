/*
 * Tests converting VersionDescriptor to and from JSON. example() fills every field. The write test
 * pins the exact field order and escaping of the dumped file, then reloads the file and expects an
 * equal descriptor. The read test shows that wrongly typed or missing fields, and a non-object
 * document, give default members rather than errors. Invalid UTF-8 in a field throws
 * CheckerException naming that field.
 */
#include "support/version_descriptor.hpp"

#include "json_text.hpp"
#include "support/errors.hpp"
#include "test_environment.hpp"
#include "test_platform.hpp"

#include <gtest/gtest.h>

namespace {

checker::VersionDescriptor example() {
    checker::VersionDescriptor d;
    d.package_name = "java-1.8.0-tavrik";
    d.package_description = "Tavrik runtime";
    d.os_name = "Windows";
    d.os_arch = "x86_64";
    d.version_string = "1.8.0.212-3.b04";
    // The value exceeds the 32-bit range, so the round trip exercises the 64-bit integer path.
    d.version_number = 10821203004u;
    d.ui_balloon_text = "Tavrik version 1.8.0.212-3.b04 is available for download";
    d.ui_update_header = d.ui_balloon_text;
    d.ui_update_text = "Première ligne\n\nzweite Zeile";
    return d;
}

TEST(VersionDescriptor, WrittenFileHasTheFixedForm) {
    test::TempDir dir;
    checker::dump_json_file(checker::version_descriptor_to_json(example()), dir.file("v.json"));
    // Fields are written in a fixed order, not sorted, and the non-ASCII text is kept unescaped.
    EXPECT_EQ(test::read_file(dir.file("v.json")),
              test::platform::as_text_file(
                  "{\n"
                  "    \"package_name\": \"java-1.8.0-tavrik\",\n"
                  "    \"package_description\": \"Tavrik runtime\",\n"
                  "    \"os_name\": \"Windows\",\n"
                  "    \"os_arch\": \"x86_64\",\n"
                  "    \"version_string\": \"1.8.0.212-3.b04\",\n"
                  "    \"version_number\": 10821203004,\n"
                  "    \"ui_balloon_text\": \"Tavrik version 1.8.0.212-3.b04 is available for "
                  "download\",\n"
                  "    \"ui_update_header\": \"Tavrik version 1.8.0.212-3.b04 is available for "
                  "download\",\n"
                  "    \"ui_update_text\": \"Première ligne\\n\\nzweite Zeile\"\n"
                  "}"));
    // Reading the dumped file back must give a descriptor equal to the one written.
    EXPECT_EQ(
        checker::version_descriptor_from_json(checker::load_json_file(dir.file("v.json"), 32768)),
        example());
}

TEST(VersionDescriptor, ReadingNeverFails) {
    checker::VersionDescriptor only_number;
    only_number.version_number = 10821203004u;
    // A quoted number, a negative number, a real number and a non-string os_name each fall back to
    // defaults, and an array document yields an all-default descriptor.
    const std::pair<std::string, checker::VersionDescriptor> cases[] = {
        {R"({"version_number": 10821203004})", only_number},
        {R"({"version_number": "10821203004"})", {}},
        {R"({"version_number": -3, "os_name": 5})", {}},
        {R"({"version_number": 1.5})", {}},
        {R"({})", {}},
        {R"([])", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(checker::version_descriptor_from_json(test::parse_json(text)), expected) << text;
    }
}

TEST(VersionDescriptor, InvalidTextFailsWithTheMembersMessage) {
    auto broken = example();
    // \xC0 can never appear in valid UTF-8, so building this field's string must fail.
    broken.os_arch = "x86\xC0";
    try {
        checker::version_descriptor_to_json(broken);
        // Reached only if the conversion returns normally.
        FAIL() << "no exception";
    } catch (const checker::CheckerException& e) {
        EXPECT_STREQ(e.what(), "Cannot create JSON string, field: [os_arch], value: [x86\xC0]");
    }
}

} // namespace
