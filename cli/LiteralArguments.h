#pragma once
// CLI11 reads an argument written as "[a,b]" as a list wherever an option takes
// several values: "[Evil]" would arrive as "Evil". A caption or a field value
// must reach the program exactly as given, so such arguments are marked before
// parsing and every option takes the mark off again.

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace norix::cli {

class TLiteralArguments {
public:
    /// Copies the arguments, marking those CLI11 would take for a list.
    TLiteralArguments(int argc, const char* const* argv);

    /// Makes every option of `app` and of its subcommands remove the mark before
    /// anything else; call once every option has been added.
    static void Unmark(CLI::App& app);

    int argc() const { return static_cast<int>(m_pointers.size()); }
    const char* const* argv() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_arguments;
    std::vector<const char*> m_pointers;
};

} // namespace norix::cli
