// moxel-install: prepares the device root for moxel. Takes no arguments.

#include "tools/install/Install.h"

#include <cstdio>

int main(int argc, char** /*argv*/) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: moxel-install\n(the device root is MOXEL_DEVICE_ROOT, by default below the XDG data folder)\n");
        return 2;
    }
    return RunInstall(stdout, stderr) ? 0 : 1;
}
