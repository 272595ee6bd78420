#pragma once

#include <cstdint>

// The encoder settings of the catalogue's stored images, held by the data module. The fixed
// ones are set once at start-up; the quality follows the "quality" setting.
struct CodecParams
{
    int jpegQuality = 0;              // 0..100
    bool jpegOptimizeHuffman = false;
    bool jpegSubsample422 = false;    // h = 2, v = 1
    bool tiffLzwPredictor = false;    // LZW with horizontal differencing
    double jp2Rate = 0;               // bits per bit of the source: quality * 0.004 - 0.15

    // The settings that never change at run time.
    void applyFixed()
    {
        jpegOptimizeHuffman = true;
        jpegSubsample422 = true;
        tiffLzwPredictor = true;
    }
    void applyQuality(std::uint8_t quality)
    {
        jpegQuality = quality;
        jp2Rate = quality * 0.004 - 0.15;
    }
};
