// Runs a fuzz target over files, without libFuzzer: every argument is a file
// or a folder whose files (recursively, in name order) are each handed to
// LLVMFuzzerTestOneInput once. A folder that does not exist counts as empty,
// so a target without regression files yet still replays its corpus. Any
// fault is the sanitizers' to report; the exit status is theirs then. An
// input that runs longer than kSecondsPerInput ends the program (the fuzzing
// runs count ten seconds as a hang; this build is slower).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

constexpr unsigned kSecondsPerInput = 30;

namespace {

std::vector<fs::path> InputsOf(const fs::path& where) {
    std::vector<fs::path> inputs;
    std::error_code error;
    if (fs::is_regular_file(where, error)) {
        inputs.push_back(where);
    } else if (fs::is_directory(where, error)) {
        for (const auto& entry : fs::recursive_directory_iterator(where, error)) {
            if (entry.is_regular_file(error)) inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    // Listed before any input runs: a target may change the working folder.
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& input : InputsOf(fs::absolute(argv[i]))) inputs.push_back(input);
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    // The empty input first, as libFuzzer starts with it.
    static const uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(&kNothing, 0);
    size_t count = 0;
    {
        for (const fs::path& input : inputs) {
            std::ifstream file(input, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!file.good() && !file.eof()) {
                fprintf(stderr, "replay: cannot read %s\n", input.c_str());
                return 2;
            }
            fprintf(stderr, "replay: %s (%zu bytes)\n", input.c_str(), bytes.size());
            // A copy of exactly the input's size, so a read past its end is caught.
            std::vector<uint8_t> exact(bytes);
            alarm(kSecondsPerInput);  // SIGALRM's default action ends the program
            LLVMFuzzerTestOneInput(exact.empty() ? &kNothing : exact.data(), exact.size());
            alarm(0);
            ++count;
        }
    }
    fprintf(stderr, "replay: %zu inputs, no fault\n", count);
    return 0;
}
