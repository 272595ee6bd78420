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
    double jp2Rate = 0;               // the share of the uncompressed size the code stream may take

    // The JPEG 2000 rate of a quality: 0.05 at 50, 0.15 at 75, 0.25 at 100. Computed in extended
    // precision and held as a double.
    static double jp2RateFor(std::uint8_t quality)
    {
        return static_cast<double>(quality * 0.004L - 0.15L);
    }
    // What the JPEG 2000 encoder takes: the compression ratio, uncompressed size over coded size.
    double jp2CompressionRatio() const { return jp2Rate > 0 ? 1.0 / jp2Rate : 0.0; }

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
        jp2Rate = jp2RateFor(quality);
    }
};
