#include "config/IniFile.h"

#include <ini.h>

#include <cstdint>
#include <cstring>

#include "config/IniLineSource.h"

namespace {

constexpr std::string_view BLANKS = " \t\r\n\v\f";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(BLANKS);
    return text.substr(first, last - first + 1);
}

std::string_view Unquote(std::string_view text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front()) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

}  // namespace

// Feeds inih one bounded physical line at a time and records the keys.
//
// inih would end a value at " ;" and split a key at ':', which the platform
// does not; inih cannot be told otherwise without changing process-wide
// settings of the shared library. So inih decides what a line is (comment,
// section, key and its name) and the value is taken from the line as it was
// handed over, which is still here while inih reports that line's key.
class IniFileParser {
public:
    IniFileParser(IniLineSource& source, IniFile& file) : m_source(source), m_file(file) {}

    // The first line that inih could not read, 0 when none.
    int Run() { return ini_parse_stream(&IniFileParser::ReadLine, this, &IniFileParser::OnKey, this); }

private:
    static char* ReadLine(char* buffer, int size, void* self) {
        return static_cast<IniFileParser*>(self)->NextLine(buffer, size);
    }

    static int OnKey(void* self, const char* section, const char* name, const char* /*value*/) {
        static_cast<IniFileParser*>(self)->AddKey(section, name);
        return 1;
    }

    char* NextLine(char* buffer, int size) {
        if (size < 2 || !m_source.NextLine(m_line, static_cast<std::size_t>(size) - 1)) {
            return nullptr;
        }
        std::memcpy(buffer, m_line.data(), m_line.size());
        buffer[m_line.size()] = '\0';
        // inih sees the line up to its first NUL byte; so do we.
        m_line.resize(std::strlen(buffer));
        return buffer;
    }

    void AddKey(const char* section, const char* name) {
        const std::size_t separator = m_line.find_first_of("=:");
        if (separator == std::string::npos || m_line[separator] != '=') {
            return;
        }
        const std::string_view value = Unquote(Trim(std::string_view(m_line).substr(separator + 1)));
        m_file.m_sections[IniFile::ToLower(section)].try_emplace(IniFile::ToLower(name), value);
    }

    IniLineSource& m_source;
    IniFile& m_file;
    std::string m_line;
};

IniFile IniFile::Load(const std::filesystem::path& file) {
    IniFile result;
    IniLineSource source(file);
    if (source.IsOpen()) {
        result.m_state.firstBadLine = IniFileParser(source, result).Run();
    } else {
        result.m_state.openError = source.OpenError();
    }
    return result;
}

std::optional<std::string> IniFile::GetString(std::string_view section, std::string_view key) const {
    const KeyMap& keys = Keys(section);
    const auto found = keys.find(ToLower(key));
    if (found == keys.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}

std::string IniFile::GetText(std::string_view section, std::string_view key, std::size_t maxLength) const {
    std::string text = GetString(section, key).value_or(std::string());
    if (text.size() > maxLength) {
        text.resize(maxLength);
    }
    return text;
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    const std::optional<std::string> text = GetString(section, key);
    if (!text) {
        return defaultValue;
    }
    return ParseInt(*text).value_or(defaultValue);
}

const IniFile::KeyMap& IniFile::Keys(std::string_view section) const {
    static const KeyMap none;
    const auto found = m_sections.find(ToLower(section));
    return found == m_sections.end() ? none : found->second;
}

std::optional<int> IniFile::ParseInt(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0) {
            break;
        }
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (magnitude > UINT32_MAX) {
            return std::nullopt;
        }
    }
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative) {
        bits = 0u - bits;
    }
    return static_cast<int>(bits);
}

std::string IniFile::ToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}
