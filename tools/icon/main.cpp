// qx2-icon: writes the reader's icon, the lantern of the main screen, in the sizes of a
// hicolor icon theme: OUTDIR/NxN/apps/qx2.png.
#include <cstdio>
#include <filesystem>
#include <string>

#include "frontends/export/export_files.h"
#include "frontends/export/icon_art.h"

// Returns 2 when the argument count is wrong and 1 at the first folder or file that fails; sizes
// written before that stay on disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: qx2-icon OUTDIR\n", stderr);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const qx2::IconImage icon = qx2::lanternIcon(size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = out / name / "apps";
        // With an error_code the call below reports failure here instead of throwing, which main
        // would not catch. A folder that already exists is no error, so the tool can run again
        // over the same OUTDIR.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "qx2-icon: %s: %s\n", folder.c_str(), error.message().c_str());
            return 1;
        }
        if (auto failure = qx2::writeWholeFile(folder / "qx2.png",
                                                qx2::encodeRgbaPng(size, size, icon.rgba))) {
            std::fprintf(stderr, "qx2-icon: %s\n", failure->c_str());
            return 1;
        }
    }
    return 0;
}
