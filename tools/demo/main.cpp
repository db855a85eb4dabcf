// tobble_demo <out-dir>: writes the demo characters and song for the plug-in to show.
#include <cstdio>

#include "tools/demo/demo_content.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tobble_demo <out-dir>\n");
        return 2;
    }
    if (!demo::WriteDemoContent(argv[1])) {
        std::fprintf(stderr, "tobble_demo: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
