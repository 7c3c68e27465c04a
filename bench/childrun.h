#pragma once
// Steps that a program runs once per start, measured in a process of their
// own: each measurement starts this benchmark program afresh as
// "twk_bench --child NAME", so that the step meets a new heap, as it does
// at the program's start, and not the free lists that the benchmarks before
// it left. The child runs the step registered under NAME and prints what it
// returns (one line of numbers) on its standard output.
#include <optional>
#include <string>
#include <string_view>

namespace twk_bench {

using ChildStep = std::string (*)();

// For a namespace-scope initializer of the benchmark file that has the step.
bool gf_registerChildStep(std::string_view name, ChildStep step);

// The child's side: runs the step and prints its line; the exit status.
int gf_runChildStep(std::string_view name);

// The parent's side: what a fresh child running the step printed, or
// nothing when it could not be started or failed.
std::optional<std::string> gf_runInChild(std::string_view name);

} // namespace twk_bench
