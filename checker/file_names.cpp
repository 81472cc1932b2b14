/*
 * Checks path syntax as pure text: a letter, a colon and a separator, or two leading separators of
 * either slash kind, mark a Windows absolute path.
 */
#include "checker/file_names.hpp"

namespace checker {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool is_windows_absolute_path(const std::string& name) {
    if (name.size() >= 3 && is_ascii_letter(name[0]) && name[1] == ':' && is_separator(name[2])) {
        return true;
    }
    return name.size() >= 2 && is_separator(name[0]) && is_separator(name[1]);
}

} // namespace checker
