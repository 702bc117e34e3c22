// A second process for the mutex tests: takes the named mutex NAME of its
// device, writes MARKER once it holds it, and keeps it until it is killed.
#include <ce/windows.h>
#include <ce_internal/text.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mutex_holder NAME MARKER\n");
        return 2;
    }
    alarm(60);  // never outlive a broken test
    HANDLE mutex = CreateMutexW(nullptr, FALSE, ce::FromUtf8(argv[1]).c_str());
    if (!mutex || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 1;
    if (FILE* marker = std::fopen(argv[2], "w")) std::fclose(marker);
    for (;;) pause();
}
