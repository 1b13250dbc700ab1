#include "base/HelpFormatter.h"

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    if (!option->get_option_text().empty()) {
        return " " + option->get_option_text();
    }
    if (option->get_positional() || option->get_type_size() == 0) {
        return {};
    }
    // The type name comes with each check's description after a colon.
    const std::string type = option->get_type_name();
    const std::string name = type.substr(0, type.find(':'));
    return name.empty() ? std::string() : " " + name;
}
