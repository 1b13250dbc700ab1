#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Bench.h"

namespace link_cases {

// Where a case runs: on every bench, or only against the kernel's drivers
// (udevd's rules, for one, exist only there).
enum class Runs { Everywhere, KernelOnly };

// One case of the links: the tool against units of a bench.
struct LinkCase {
    std::string name;
    Runs runs;
    std::function<void(Bench&)> body;
};

// The cases a bench runs: those of every bench, and with `realKernel` the
// kernel's own too.
std::vector<LinkCase> LinkCasesFor(bool realKernel);

inline void PrintTo(const LinkCase& linkCase, std::ostream* out) { *out << linkCase.name; }

}  // namespace link_cases
