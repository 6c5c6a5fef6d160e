// The assembler the DOS build gives the compiler (g++ -B DIR finds it as DIR/as): the
// compiler's 16-bit output goes to the real assembler rewritten to 16-bit near calls and
// returns (near_calls.h); anything else, hand-written assembly among it, goes as it is.
// The real assembler is the first `as` on PATH that is not this program.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/near_calls/near_calls.h"
#include "tools/near_calls/rewrite_error.h"

namespace {

namespace fs = std::filesystem;

std::string realAssembler() {
    const fs::path self = fs::canonical("/proc/self/exe");
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "as";
        std::error_code e;
        if (access(candidate.c_str(), X_OK) == 0 && fs::canonical(candidate, e) != self) return candidate;
    }
    std::cerr << "near calls: no assembler named `as` on PATH\n";
    std::exit(1);
}

// The source file among the assembler's arguments: the one that is no option nor an option's
// value. Without one the assembler reads standard input (g++ -pipe).
std::optional<size_t> sourceArgument(const std::vector<std::string>& args) {
    std::optional<size_t> source;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o" || args[i] == "-I" || args[i] == "--defsym") {
            ++i;
        } else if (args[i].empty() || args[i][0] != '-') {
            if (source) {
                std::cerr << "near calls: more than one source: " << args[*source] << ", " << args[i] << "\n";
                std::exit(1);
            }
            source = i;
        }
    }
    return source;
}

[[noreturn]] void runAssembler(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::perror(argv[0]);
    std::exit(1);
}

// The assembler with `text` as its standard input; its exit status.
int assembleFromPipe(std::vector<std::string> args, const std::string& text) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("near calls: pipe");
        return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        runAssembler(std::move(args));
    }
    close(fds[0]);
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
        if (n <= 0) break;  // the assembler stopped reading; its status says why
        done += size_t(n);
    }
    close(fds[1]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    args[0] = realAssembler();
    const std::optional<size_t> source = sourceArgument(args);
    std::ostringstream text;
    if (source) {
        std::ifstream in(args[*source], std::ios::binary);
        if (!in) {
            std::perror(args[*source].c_str());
            return 1;
        }
        text << in.rdbuf();
    } else {
        text << std::cin.rdbuf();
    }
    const std::string input = text.str();
    if (source && !near_calls::isCompilerOutput(input)) runAssembler(args);
    std::string output = input;
    if (near_calls::isCompilerOutput(input)) {
        try {
            output = near_calls::rewriteNearCalls(input);
        } catch (const near_calls::RewriteError& e) {
            // The source line where the line tables give it; the compiler's output is a
            // temporary file by the time anyone reads this.
            if (!e.source.empty()) std::cerr << e.source << ": ";
            if (!e.function.empty()) std::cerr << "in " << e.function << ": ";
            std::cerr << "near calls: " << e.what() << " (line " << e.line << " of the compiler's output "
                      << (source ? args[*source] : "{standard input}") << ")\n";
            return 1;
        }
    }
    if (source) args.erase(args.begin() + long(*source));
    return assembleFromPipe(args, output);
}
