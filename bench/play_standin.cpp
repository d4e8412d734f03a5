// The emulator as the --play benchmark starts it: notes when it started (the
// steady clock, which on Linux every process shares) in the file its
// environment names, then stays as long as its first argument says, in ms,
// saving nothing.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    if (const char* log = std::getenv("PLAY_STANDIN_LOG")) {
        if (FILE* f = std::fopen(log, "w")) {
            std::fprintf(f, "%lld\n", now);
            std::fclose(f);
        }
    }
    if (argc > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[1])));
    return 0;
}
