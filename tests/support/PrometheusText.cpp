/*
 * Reads a metrics text line by line into samples and types, and collects every breach of the
 * format as an error instead of stopping at the first. Parse checks the whole text, then walks the
 * lines while tracking which family is current and which have ended. A sample's full name serves
 * as its family. Only a text with no errors so far goes on to promtool, when one is found.
 */
#include "PrometheusText.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ChildProcess.h"
#include "TempDir.h"

namespace {

const std::string NAME = "[a-zA-Z_:][a-zA-Z0-9_:]*";
const std::string LABEL = "[a-zA-Z_][a-zA-Z0-9_]*";
// The value between quotes: no raw quote, backslash or newline, and a backslash only before
// another backslash, a quote or n. The group leaves the quotes out.
const std::string VALUE = R"re("((?:[^"\\\n]|\\[\\"n])*)")re";

// The lead byte's top bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
// continuation byte such as 0x80 fits no case and gets 0, which fails.
bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        // Each following byte must have the form 10xxxxxx. The length check above keeps this loop
        // inside the text.
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Leaves value untouched when the text is refused.
bool ParseValue(const std::string& text, double& value) {
    if (text == "NaN" || text == "+Inf" || text == "-Inf") {
        value = text == "NaN" ? std::nan("") : text == "+Inf" ? INFINITY : -INFINITY;
        return true;
    }
    // Checked before strtod, which would also take hexadecimal numbers, other spellings of
    // infinity and a number followed by junk.
    static const std::regex number(R"([-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)");
    if (!std::regex_match(text, number)) {
        return false;
    }
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

// The build's own promtool wins over any on PATH. Empty PATH elements are skipped.
std::string FindPromtool() {
    if (::access(PROMTOOL_PATH, X_OK) == 0) {
        return PROMTOOL_PATH;
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/promtool";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

void CheckWithPromtool(const std::string& text, std::vector<std::string>& errors) {
    const std::string& promtool = PrometheusText::Promtool();
    if (promtool.empty()) {
        return;
    }
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "metrics.prom";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // promtool reads it.
    std::ofstream(file, std::ios::binary) << text;
    // The shell is there for the input redirection. Both paths go in as arguments, $0 and $1, and
    // are quoted, so spaces in them do no harm.
    const RunResult result = RunProgram("/bin/sh", {"-c", "exec \"$0\" check metrics < \"$1\"", promtool, file.string()},
                                        ChildProcess::Options{});
    if (result.exitCode != 0) {
        errors.push_back("promtool check metrics: " + result.out + result.err);
    }
}

}  // namespace

const std::string& PrometheusText::Promtool() {
    // Searched once per process; a later change of PATH has no effect.
    static const std::string promtool = FindPromtool();
    return promtool;
}

PrometheusText PrometheusText::Parse(const std::string& text) {
    static const std::regex comment("# (HELP|TYPE) (" + NAME + ") (.*)");
    static const std::regex sample("(" + NAME + R"()(?:\{(.*)\})? (\S+)(?: (-?[0-9]+))?)");
    static const std::regex label("(" + LABEL + ")=" + VALUE + "(,|$)");
    static const std::set<std::string> kinds{"counter", "gauge", "histogram", "summary", "untyped"};
    PrometheusText parsed;
    auto& errors = parsed.errors;
    if (text.empty() || text.back() != '\n') {
        errors.push_back("the text does not end with a newline");
    }
    if (!ValidUtf8(text)) {
        errors.push_back("the text is not valid UTF-8");
    }
    std::set<std::string> helped;
    std::set<std::string> closed;  // families whose samples have ended
    std::string current;
    std::istringstream lines(text);
    std::string line;
    // Called for each HELP, TYPE and sample line. For families a, b, a, a, the third line is
    // reported because b's arrival closed a; the fourth is not, since a is current again.
    const auto enter = [&](const std::string& family, const std::string& where) {
        if (family != current) {
            if (!current.empty()) {
                closed.insert(current);
            }
            if (closed.count(family) != 0) {
                errors.push_back("family " + family + " comes back: " + where);
            }
            current = family;
        }
    };
    while (std::getline(lines, line)) {
        std::smatch match;
        if (line.rfind('#', 0) == 0) {
            if (!std::regex_match(line, match, comment)) {
                continue;  // any other comment
            }
            const std::string family = match[2];
            enter(family, line);
            if (match[1] == "TYPE") {
                // An unknown kind is not stored, so the samples of that family are reported too.
                // For a known kind, emplace fails when the family already has a TYPE.
                if (kinds.count(match[3]) == 0 || !parsed.types.emplace(family, match[3]).second) {
                    errors.push_back("bad or second TYPE: " + line);
                }
            } else if (!helped.insert(family).second) {
                errors.push_back("second HELP: " + line);
            }
            continue;
        }
        // A blank line ends up here as well and is an error. The optional timestamp is matched but
        // not kept.
        if (!std::regex_match(line, match, sample)) {
            errors.push_back("not a sample: " + line);
            continue;
        }
        const std::string name = match[1];
        enter(name, line);
        if (parsed.types.count(name) == 0) {
            errors.push_back("sample before its TYPE: " + line);
        }
        const std::string labels = match[2];
        std::set<std::string> names;
        for (auto it = labels.cbegin(); it != labels.cend();) {
            std::smatch pair;
            // The match must start exactly at `it`, or junk between labels would be skipped. For
            // a="1",b="2" the first match takes the comma along and the second ends at the end of
            // the text.
            if (!std::regex_search(it, labels.cend(), pair, label, std::regex_constants::match_continuous)) {
                errors.push_back("bad labels: " + line);
                break;
            }
            if (!names.insert(pair[1]).second) {
                errors.push_back("label twice: " + line);
            }
            it = pair[0].second;
        }
        double value = 0;
        if (!ParseValue(match[3], value)) {
            errors.push_back("bad value: " + line);
        }
        // The key keeps the labels in their written order, so a lookup must spell the series the
        // same way. A refused value is still stored, as 0.
        const std::string series = name + (match[2].matched ? "{" + labels + "}" : "");
        if (!parsed.samples.emplace(series, value).second) {
            errors.push_back("series twice: " + line);
        }
    }
    if (errors.empty()) {
        CheckWithPromtool(text, errors);
    }
    return parsed;
}
