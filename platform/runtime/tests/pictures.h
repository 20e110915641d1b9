#pragma once
// Pictures of the kinds the canvas must tell apart, made here (the shared fixtures
// hold JPEG and BMP).
#include "testing/fixtures.h"

#include <cstdint>
#include <string>

namespace veil::platform::conformance {

using veil::testing::tinyIco;
// A one-pixel GIF written byte by byte: Qt has no GIF writer.
std::string tinyGif();
// A real picture of a kind the canvas does not take.
std::string tinyPng(int width, int height);
// `jpeg` with the size in its frame header replaced: the header announces a picture
// its few bytes cannot hold.
std::string withJpegSize(std::string jpeg, int width, int height);
// A BMP header announcing `width` x `height` at 24 bits with no pixels behind it.
std::string bmpHeaderOnly(std::int32_t width, std::int32_t height);

} // namespace veil::platform::conformance
