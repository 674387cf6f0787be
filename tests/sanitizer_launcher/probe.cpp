// A stand-in test program for the sanitizer launcher's check: what it does depends on how many
// times it has been run, counted in a file, so that a first run can fail and a second pass.
//   sanitizer_launcher_probe MODE COUNT_FILE
// MODE is WHAT[-then-pass]: WHAT on the first run (or on every run without -then-pass), a clean
// exit on the later ones.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

int runsSoFar(const char* countFile) {
    std::ifstream in(countFile);
    int n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    std::ofstream(countFile, std::ios::app) << "run\n";
    return n;
}

// The two lines LeakSanitizer writes when its own stop-the-world pass dies at exit.
void printLeakCheckerCrash() {
    std::fprintf(stderr, "==4242==Tracer caught signal 11: addr=0x0 pc=0x7f0000000000 sp=0x7f0000001000\n"
                         "==4242==LeakSanitizer has encountered a fatal error.\n"
                         "==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n");
}

int useAfterFree() {
    int* p = new int[4]{1, 2, 3, 4};
    int* volatile hidden = p;  // out of the compiler's sight, so that only the sanitizer sees it
    delete[] p;
    return hidden[1];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sanitizer_launcher_probe MODE COUNT_FILE\n");
        return 2;
    }
    std::string_view mode = argv[1];
    const bool thenPass = mode.ends_with("-then-pass");
    if (thenPass) mode.remove_suffix(std::string_view("-then-pass").size());
    if (thenPass && runsSoFar(argv[2]) > 0) return 0;
    if (!thenPass) runsSoFar(argv[2]);

    std::puts("[==========] 1 test from 1 test suite ran.");
    if (mode == "pass") {
        std::puts("[  PASSED  ] 1 test.");
        return 0;
    }
    if (mode == "test-failure") {
        std::puts("[  FAILED  ] Probe.Case");
        return 1;
    }
    if (mode == "leak-checker-crash") {
        std::puts("[  PASSED  ] 1 test.");
        printLeakCheckerCrash();
        return 1;
    }
    if (mode == "test-failure-and-leak-checker-crash") {
        std::puts("[  FAILED  ] Probe.Case");
        printLeakCheckerCrash();
        return 1;
    }
    if (mode == "use-after-free-report-and-leak-checker-crash") {
        std::fprintf(stderr, "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000014\n"
                             "SUMMARY: AddressSanitizer: heap-use-after-free probe.cpp:1 in main\n");
        printLeakCheckerCrash();
        return 1;
    }
    if (mode == "use-after-free") return useAfterFree() == 2 ? 0 : 3;  // only fails under the sanitizer
    std::fprintf(stderr, "sanitizer_launcher_probe: unknown mode '%s'\n", argv[1]);
    return 2;
}
