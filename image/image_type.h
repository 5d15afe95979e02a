// Kinds of image source. The same codes name the image classes and the file
// extensions the image cache recognises.
#pragma once

#include <cstdint>

typedef uint32_t ImageType;

constexpr ImageType IMAGE_TYPE_NONE = 0;  // plain PxImage, not set up for any source
constexpr ImageType IMAGE_TYPE_BMP = 1;
constexpr ImageType IMAGE_TYPE_GIF = 2;
constexpr ImageType IMAGE_TYPE_JPG = 3;
constexpr ImageType IMAGE_TYPE_ICO = 4;  // icon file
constexpr ImageType IMAGE_TYPE_ICR = 5;  // icon of a program, library or shortcut
constexpr ImageType IMAGE_TYPE_PNG = 6;
constexpr ImageType IMAGE_TYPE_LAST = IMAGE_TYPE_PNG;
