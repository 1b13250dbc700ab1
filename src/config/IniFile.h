#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// A settings file read with the rules of the platform's private-profile
// functions:
// - section and key names match without regard to (ASCII) case;
// - the first occurrence of a key in a section wins; a section written twice
//   adds only the keys it did not have yet;
// - a key line is "name=value" with no ':' in the name; the value is
//   everything after the first '=', blanks trimmed, one pair of matching
//   surrounding quotes (' or ") removed; ';' (or '#') starts a comment only at
//   the start of a line, so "MODEL=A ; B" reads "A ; B";
// - leading blanks never make a line the continuation of the previous one;
// - a key with an empty value counts as missing;
// - a physical line is cut to the parser's line buffer (199 bytes after its
//   leading blanks) and the rest of it is dropped; text after a NUL byte in a
//   line is not seen. A file that is not INI text reads as having no keys.
class IniFile {
public:
    using KeyMap = std::map<std::string, std::string>;  // lower-case name -> value

    // How reading the file went.
    struct LoadState {
        int openError = 0;      // errno when it did not open (ENODEV: not a regular file)
        int firstBadLine = 0;   // the first line that is not INI text, 0 when none
        bool read() const { return openError == 0; }
    };

    // A missing or unreadable file gives an empty IniFile.
    static IniFile Load(const std::filesystem::path& file);

    const LoadState& State() const { return m_state; }
    bool HasSections() const { return !m_sections.empty(); }

    // The value of a key; nothing when the key is missing or empty.
    std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
    // The value cut to maxLength bytes, "" when missing.
    std::string GetText(std::string_view section, std::string_view key, std::size_t maxLength) const;
    // The value as an integer (see ParseInt), defaultValue when missing or
    // out of range.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    // Every key of a section (lower-case names), empty for a missing section.
    const KeyMap& Keys(std::string_view section) const;

    // Integer syntax of the private-profile functions: an optional sign, then
    // decimal digits or "0x" and hexadecimal digits; parsing stops at the first
    // character that is not a digit, and no digits at all read 0. The result is
    // the 32-bit value of the number (the magnitude taken modulo 2^32 and
    // negated for '-', as the platform's unsigned result read into an int);
    // nothing when the magnitude does not fit in 32 bits.
    static std::optional<int> ParseInt(std::string_view text);

private:
    friend class IniFileParser;

    static std::string ToLower(std::string_view text);

    std::map<std::string, KeyMap> m_sections;  // by lower-case name
    LoadState m_state;
};
