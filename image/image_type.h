// Kinds of image source. The same codes name the image classes and the file
// extensions the image cache recognises; they are the platform's picture
// kinds, whose table says how each is recognised.
#pragma once

#include <cstdint>

#include "platform/picture/picture_readers.h"

typedef uint32_t ImageType;

constexpr ImageType IMAGE_TYPE_NONE = ImageType(hs::PictureKind::kNone);  // plain PxImage, not set up for any source
constexpr ImageType IMAGE_TYPE_BMP = ImageType(hs::PictureKind::kBmp);
constexpr ImageType IMAGE_TYPE_GIF = ImageType(hs::PictureKind::kGif);
constexpr ImageType IMAGE_TYPE_JPG = ImageType(hs::PictureKind::kJpeg);
// An icon file; the icon of a program, library or shortcut.
constexpr ImageType IMAGE_TYPE_ICO = ImageType(hs::PictureKind::kIco);
constexpr ImageType IMAGE_TYPE_ICR = ImageType(hs::PictureKind::kIconResource);
constexpr ImageType IMAGE_TYPE_PNG = ImageType(hs::PictureKind::kPng);
constexpr ImageType IMAGE_TYPE_LAST = hs::kPictureKindCount - 1;
