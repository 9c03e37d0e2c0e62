// The generated art that the executable's resources are built from: sizes,
// depths, the exact band colours and the run count of the window mask.
#include "launcher/mask_runs.h"
#include "tests/native/mask_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector rather than an exception, because the
// iterator meets the end at once. Callers must therefore check the size before they index.
std::vector<std::uint8_t> ReadArt(const std::string& name) {
    // Binary mode keeps every byte where the file has it; newline translation on Windows would
    // shift the offsets read below.
    std::ifstream in(std::string(TK_ART_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Neither this nor U16 checks the offset against the size, so the caller must have made sure that
// the bytes exist.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return masktest::Field(&b[at]);
}

std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The low byte comes first: 18 00 in hex reads as 24. The shift binds tighter than the or.
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// A bitmap file opened up: its header fields, palette and pixel rows.
struct Bmp {
    std::vector<std::uint8_t> bytes;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bitCount;
    std::uint32_t compression;
    std::size_t paletteAt;
    std::size_t pixelsAt;

    explicit Bmp(const std::string& name) : bytes(ReadArt(name)) {
        // 54 bytes are the 14-byte file header and the 40-byte info header, which covers every
        // header field read below.
        if (bytes.size() < 54)
            throw std::runtime_error(name + " is missing or short");
        width = static_cast<std::int32_t>(U32(bytes, 18));
        height = static_cast<std::int32_t>(U32(bytes, 22));
        bitCount = U16(bytes, 28);
        compression = U32(bytes, 30);
        // The palette follows the info header, whose first field is its own length: a length of 40
        // puts the palette at 54.
        paletteAt = 14 + U32(bytes, 14);
        pixelsAt = U32(bytes, 10);
    }
    std::size_t Stride() const {
        // Rows are padded to a multiple of four bytes. Five pixels at 24 bits are 120 bits, so
        // (120 + 31) / 32 * 4 gives 16 bytes, of which 15 hold pixels; a mask row of 1223 bits
        // takes 156.
        return (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    }
    // Rows are stored bottom-up.
    const std::uint8_t* Row(int y) const {
        // Row 0 is the top of the picture and so the last one stored. This relies on a positive
        // height, and the pointer lasts only as long as the bytes of this object.
        return &bytes[pixelsAt + Stride() * static_cast<std::size_t>(height - 1 - y)];
    }
    masktest::Rgb PaletteEntry(int index) const {
        // An entry is four bytes in the order blue, green, red and one unused, so the channels are
        // turned round for Rgb.
        const std::uint8_t* e = &bytes[paletteAt + 4 * static_cast<std::size_t>(index)];
        return {e[2], e[1], e[0]};
    }
};

TEST(ArtResourcesTest, WindowMaskIsOneBitWhiteOverBlackAtTheSkinSize) {
    const Bmp mask("launcher_mask.bmp");
    EXPECT_EQ(mask.width, 1223);
    EXPECT_EQ(mask.height, 869);
    EXPECT_EQ(mask.bitCount, 1);
    EXPECT_EQ(mask.compression, 0u);
    const masktest::Rgb white = mask.PaletteEntry(0);
    const masktest::Rgb black = mask.PaletteEntry(1);
    EXPECT_EQ((std::vector<int>{white.red, white.green, white.blue}),
              (std::vector<int>{255, 255, 255}));
    EXPECT_EQ((std::vector<int>{black.red, black.green, black.blue}), (std::vector<int>{0, 0, 0}));
}

TEST(ArtResourcesTest, WindowMaskYieldsTwoThousandAndEightHundredThirtyEightRuns) {
    const Bmp mask("launcher_mask.bmp");
    // Expanded through the file's own palette, as a 32-bit copy would be.
    masktest::MaskImage image(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            // The leftmost pixel is the top bit of its byte: x = 10 is in byte 1, shifted right by
            // 5.
            const int index = (mask.Row(y)[x / 8] >> (7 - x % 8)) & 1;
            image.Set(x, y, mask.PaletteEntry(index));
        }
    const auto result = masktest::FindRuns(image);
    // An assertion that ends the test, since the lines below index both batches.
    ASSERT_EQ(result.batches.size(), 2u);
    EXPECT_EQ(result.batches[0].count, 2000u);
    EXPECT_EQ(result.batches[1].count, 838u);
}

TEST(ArtResourcesTest, BandBitmapRowsHaveTheirExactColours) {
    const Bmp band("game_band.bmp");
    ASSERT_EQ(band.width, 5);
    ASSERT_EQ(band.height, 27);
    // Size and depth must hold before the loops run, as they step three bytes a pixel over 27 rows
    // of five.
    ASSERT_EQ(band.bitCount, 24);
    // Row 0 and the highlight row, then an even fade from 63 0F 1A to
    // 34 04 03 over rows 2 to 26, each step rounded half to even.
    const std::uint32_t expected[27] = {
        0x330300, 0x8A1725, 0x630F1A, 0x610F19, 0x5F0E18, 0x5D0E17, 0x5B0D16, 0x590D15, 0x570C14,
        0x550C13, 0x530B12, 0x510B11, 0x4F0A10, 0x4D0A0F, 0x4C0A0E, 0x4A090E, 0x48090D, 0x46080C,
        0x44080B, 0x42070A, 0x400709, 0x3E0608, 0x3C0607, 0x3A0506, 0x380505, 0x360404, 0x340403};
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* p = band.Row(y) + 3 * x;
            const std::uint32_t rgb = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
            EXPECT_EQ(rgb, expected[y]) << "row " << y << " column " << x;
        }
}

TEST(ArtResourcesTest, SkinIsEightBitAtTheWindowSize) {
    const Bmp skin("launcher_bg.bmp");
    EXPECT_EQ(skin.width, 1223);
    EXPECT_EQ(skin.height, 869);
    EXPECT_EQ(skin.bitCount, 8);
}

struct IconCase {
    const char* file;
    int width;
    int height;
    int bitCount;
};

class IconArtTest : public testing::TestWithParam<IconCase> {};

TEST_P(IconArtTest, IconHasOneImageOfItsSizeAndDepth) {
    const IconCase& c = GetParam();
    const auto ico = ReadArt(c.file);
    // 22 bytes are the 6-byte icon header and one 16-byte directory entry; 40 more are the least
    // that an image header needs.
    ASSERT_GE(ico.size(), 22u + 40u);
    EXPECT_EQ(U16(ico, 2), 1); // an icon, not a cursor
    ASSERT_EQ(U16(ico, 4), 1);
    EXPECT_EQ(ico[6], c.width);
    EXPECT_EQ(ico[7], c.height);
    EXPECT_EQ(U16(ico, 12), c.bitCount);
    // The image's own header: its height counts the colour and AND masks.
    const std::size_t image = U32(ico, 18);
    EXPECT_EQ(static_cast<int>(U32(ico, image + 4)), c.width);
    // The icon that is 29 pixels high stores 58 here, while its directory byte above says 29.
    EXPECT_EQ(static_cast<int>(U32(ico, image + 8)), 2 * c.height);
    EXPECT_EQ(U16(ico, image + 14), c.bitCount);
}

INSTANTIATE_TEST_SUITE_P(Icons, IconArtTest,
                         testing::Values(IconCase{"app.ico", 48, 48, 32},
                                         IconCase{"launcher_min.ico", 31, 29, 32},
                                         IconCase{"launcher_close.ico", 44, 41, 32}));

} // namespace
