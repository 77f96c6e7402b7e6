#include "LiteralArguments.h"

#include <CLI/CLI.hpp>

namespace norix::cli {

namespace {

// An argument in brackets, followed by any number of marks, gets one more mark; removing one
// mark gives back exactly what was typed, also for an argument that carried marks of its own.
constexpr char kMark = '\x1f';

bool Bracketed(const std::string& text) {
    const size_t end = text.find_last_not_of(kMark);
    return text.size() >= 2 && text.front() == '[' && end != std::string::npos && end > 0 && text[end] == ']';
}

bool Marked(const std::string& text) {
    return !text.empty() && text.back() == kMark && Bracketed(text);
}

} // namespace

TLiteralArguments::TLiteralArguments(int argc, const char* const* argv) {
    m_arguments.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        if (i > 0 && Bracketed(argument)) argument += kMark;
        m_arguments.push_back(std::move(argument));
    }
    for (const std::string& argument : m_arguments)
        m_pointers.push_back(argument.c_str());
}

void TLiteralArguments::Unmark(CLI::App& app) {
    for (CLI::Option* option : app.get_options())
        if (option->get_expected_max() > 0)
            option->transform([](std::string value) {
                if (Marked(value)) value.pop_back();
                return value;
            });
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        Unmark(*sub);
}

} // namespace norix::cli
