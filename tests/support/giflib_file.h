// A GIF file read whole by giflib, the independent decoder the corpus tests
// compare against; `gif` is null when giflib refuses the file.
#pragma once

#include <gif_lib.h>

#include <string>

struct GiflibFile {
    GifFileType* gif = nullptr;
    explicit GiflibFile(const std::string& path) {
        int error = 0;
        gif = DGifOpenFileName(path.c_str(), &error);
        if (gif && DGifSlurp(gif) != GIF_OK) {
            DGifCloseFile(gif, &error);
            gif = nullptr;
        }
    }
    GiflibFile(const GiflibFile&) = delete;
    GiflibFile& operator=(const GiflibFile&) = delete;
    ~GiflibFile() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};
