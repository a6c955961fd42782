// One callable of several lambdas, for std::visit over a variant: each
// alternative goes to the lambda that takes it.
//
//   std::visit(quelt::Overloaded{[](const A&) {…}, [](const auto&) {}}, value);
#pragma once

namespace quelt {

template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace quelt
