// Holds the single-instance guard named by its argument until its input closes: the other instance
// of the start-up tests.
#include "platform/system/SingleInstance.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    platform::SingleInstanceGuard guard(QString::fromLocal8Bit(argv[1]));
    if (!guard.tryAcquire())
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
