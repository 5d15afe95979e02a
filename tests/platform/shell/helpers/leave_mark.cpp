// Launched by the shell tests: writes its arguments, one per line, to
// $HS_MARK_DIR/<its own file name>.mark, so a test can tell which program ran
// and with what.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const char* dir = getenv("HS_MARK_DIR");
    if (!dir) return 2;
    const char* slash = strrchr(argv[0], '/');
    std::string path = std::string(dir) + "/" + (slash ? slash + 1 : argv[0]) + ".mark";
    std::string temp = path + ".partial";
    FILE* f = fopen(temp.c_str(), "w");
    if (!f) return 3;
    for (int i = 1; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
    fclose(f);
    // Renamed into place, so that a test polling for the mark sees it whole.
    return rename(temp.c_str(), path.c_str()) == 0 ? 0 : 4;
}
