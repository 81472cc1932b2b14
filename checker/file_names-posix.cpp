#include "checker/file_names-platform.hpp"

namespace checker::platform {

// A drive path means nothing here: "C:/certs/ca.pem" is a relative name like any other.
bool is_absolute_file_name(const std::string& name) {
    return !name.empty() && name.front() == '/';
}

} // namespace checker::platform
