// morowa-kit's lzss, zok and fil commands, run as the real program.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/png_file.h"

namespace {

namespace fs = std::filesystem;

// Tests name files relative to a scratch folder of their own: Kit changes into that folder before
// it runs, and Bytes and Write put dir_ in front of the name, so one name means the same file to
// both.
class KitImages : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the six X's, so pattern has to be a writable array. If it
  // fails, the fatal assertion keeps the test body from running with an empty dir_.
  void SetUp() override {
    char pattern[] = "/tmp/morowa-kit-images-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the kit in the scratch folder; returns its exit code, stdout in out.
  int Kit(const std::string& args, std::string* out = nullptr) {
    // MOROWA_KIT has to expand to a string literal, because it is joined to its neighbours by
    // literal concatenation. The shell splits args into words, so a name with a space would need
    // its own quotes. The redirection comes after the cd, so stderr.txt lands in the scratch
    // folder.
    std::string command = "cd '" + dir_.string() + "' && '" MOROWA_KIT "' " + args + " 2>stderr.txt";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    // The output is read to its end before pclose, since a program blocked on a full pipe would
    // not exit. A crash gives -1 or the shell's 128 plus the signal, so it can't pass for the exit
    // code 1 that refused commands must give.
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Stderr() { return Text("stderr.txt"); }
  std::vector<uint8_t> Bytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string Text(const std::string& name) {
    std::vector<uint8_t> b = Bytes(name);
    return std::string(b.begin(), b.end());
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void WritePng(const std::string& name, const std::vector<uint8_t>& pixels, int w, int h, uint32_t format) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePngFile(pixels.data(), w, h, format, png));
    Write(name, png);
  }
  std::vector<uint8_t> ReadPng(const std::string& name, uint32_t format, int* w, int* h) {
    std::vector<uint8_t> bytes = Bytes(name), pixels;
    EXPECT_TRUE(DecodePngFile(bytes.data(), bytes.size(), format, pixels, w, h)) << name;
    return pixels;
  }
  fs::path dir_;
};

std::vector<uint8_t> Pixels(size_t n, unsigned seed) {
  // The i / 7 term keeps the bytes from being a plain ramp, and the cast wraps at 256: with seed
  // 13, byte 100 is 1300 + 14 = 1314, stored as 34.
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * seed + i / 7);
  return v;
}

TEST_F(KitImages, LzssPackAndUnpack) {
  Write("run.bin", std::vector<uint8_t>(40, 0x78));
  ASSERT_EQ(Kit("lzss pack run.bin run.lz"), 0) << Stderr();
  // Flag bits are read lowest first, 1 for a literal and 0 for a pair. After the literal 0x78, 00
  // 1F copies 17 bytes from position 1, 01 2F copies 17 from 18, and 02 33 copies 5 from 35; 1 +
  // 17 + 17 + 5 = 40, and 00 00 ends the stream.
  EXPECT_EQ(Bytes("run.lz"),
            (std::vector<uint8_t>{0x01, 0x78, 0x00, 0x1F, 0x01, 0x2F, 0x02, 0x33, 0x00, 0x00}));
  ASSERT_EQ(Kit("lzss unpack run.lz back.bin 1000"), 0) << Stderr();
  EXPECT_EQ(Bytes("back.bin"), std::vector<uint8_t>(40, 0x78));
  // The limit of 7 falls inside the first pair: the literal and 6 of its 17 bytes.
  ASSERT_EQ(Kit("lzss unpack run.lz short.bin 7"), 0) << Stderr();
  EXPECT_EQ(Bytes("short.bin"), std::vector<uint8_t>(7, 0x78));

  std::vector<uint8_t> data = Pixels(50000, 13);
  Write("data.bin", data);
  ASSERT_EQ(Kit("lzss pack data.bin data.lz"), 0);
  ASSERT_EQ(Kit("lzss unpack data.lz data.out 50000"), 0);
  EXPECT_EQ(Bytes("data.out"), data);

  for (const char* bad :
       {"lzss pack missing.bin x.lz", "lzss unpack run.lz x.bin -1", "lzss unpack run.lz x.bin 12ab",
        "lzss unpack missing.lz x.bin 10", "lzss pack run.bin"}) {
    EXPECT_EQ(Kit(bad), 1) << bad;
    EXPECT_NE(Stderr().find("morowa-kit: "), std::string::npos) << bad;
  }
}

TEST_F(KitImages, ZokEncodeInfoDecode) {
  std::vector<uint8_t> a = Pixels(6 * 4 * 3, 3), b = Pixels(3 * 5 * 3, 5);
  WritePng("a.png", a, 6, 4, PNG_FORMAT_RGB);
  WritePng("b.png", b, 3, 5, PNG_FORMAT_RGB);
  // Placement options belong to the picture that follows them, so a.png stays at 0,0 and b.png
  // takes -12,34. The -12 must be read as a value, not as another option.
  ASSERT_EQ(Kit("zok encode pic.zok a.png --x -12 --y 34 --reserved 1 b.png"), 0) << Stderr();
  std::string info;
  ASSERT_EQ(Kit("zok info pic.zok", &info), 0);
  EXPECT_NE(info.find("kind ZOKF rgb24\nframes 2\nbits 24\n"), std::string::npos) << info;
  EXPECT_NE(info.find("frame 1: 6x4 at 0,0 reserved 0 packed "), std::string::npos) << info;
  EXPECT_NE(info.find("frame 2: 3x5 at -12,34 reserved 1 packed "), std::string::npos) << info;

  int w = 0, h = 0;
  ASSERT_EQ(Kit("zok decode pic.zok 2 out.png"), 0) << Stderr();
  EXPECT_EQ(ReadPng("out.png", PNG_FORMAT_RGB, &w, &h), b);
  EXPECT_EQ(w, 3);
  ASSERT_EQ(Kit("zok decode pic.zok 1 black.png --filter 14"), 0) << Stderr();
  EXPECT_EQ(ReadPng("black.png", PNG_FORMAT_RGB, &w, &h), std::vector<uint8_t>(a.size(), 0));

  // 8-bit masks keep their bytes; the dim effect applies with --mask.
  std::vector<uint8_t> grey = Pixels(10 * 3, 29);
  // Gives the dim check below a known byte: filter 10 scales by 0.7, and 255 * 0.7 = 178.5 is cut
  // to 178.
  grey[0] = 255;
  WritePng("m.png", grey, 10, 3, PNG_FORMAT_GRAY);
  ASSERT_EQ(Kit("zok encode m.msk --mask m.png"), 0) << Stderr();
  ASSERT_EQ(Kit("zok info m.msk", &info), 0);
  EXPECT_NE(info.find("kind ZOKF indexed8"), std::string::npos) << info;
  ASSERT_EQ(Kit("zok decode m.msk 1 m-out.png --mask"), 0) << Stderr();
  EXPECT_EQ(ReadPng("m-out.png", PNG_FORMAT_GRAY, &w, &h), grey);
  ASSERT_EQ(Kit("zok decode m.msk 1 m-dim.png --mask --filter 10"), 0) << Stderr();
  EXPECT_EQ(ReadPng("m-dim.png", PNG_FORMAT_GRAY, &w, &h)[0], 178);

  // Four planes with alpha.
  std::vector<uint8_t> rgba = Pixels(4 * 4 * 4, 7);
  WritePng("t.png", rgba, 4, 4, PNG_FORMAT_RGBA);
  ASSERT_EQ(Kit("zok encode t.zel --zel t.png"), 0) << Stderr();
  ASSERT_EQ(Kit("zok info t.zel", &info), 0);
  EXPECT_NE(info.find("kind ZELF four-plane"), std::string::npos) << info;
  ASSERT_EQ(Kit("zok decode t.zel 1 t-out.png"), 0) << Stderr();
  EXPECT_EQ(ReadPng("t-out.png", PNG_FORMAT_RGBA, &w, &h), rgba);

  // Frames count from 1, so 0 and 3 both miss the two in pic.zok. --mask needs an 8-bit container
  // when decoding and has to come before the pictures when encoding.
  for (const char* bad :
       {"zok decode pic.zok 3 x.png", "zok decode pic.zok 0 x.png", "zok decode missing.zok 1 x.png",
        "zok decode pic.zok 1 x.png --mask", "zok decode pic.zok 1 x.png --filter x", "zok info a.png",
        "zok info missing.zok", "zok encode out.zok", "zok encode out.zok missing.png",
        "zok encode out.zok a.png --mask b.png", "zok encode out.zok --x 1.5 a.png"}) {
    EXPECT_EQ(Kit(bad), 1) << bad;
    EXPECT_NE(Stderr().find("morowa-kit: "), std::string::npos) << bad;
  }
}

TEST_F(KitImages, DecodeThroughAnArchiveUsesThePngTwin) {
  std::vector<uint8_t> frame = Pixels(4 * 2 * 3, 9), twin = Pixels(5 * 5 * 3, 11);
  WritePng("f.png", frame, 4, 2, PNG_FORMAT_RGB);
  WritePng("bg01.png", twin, 5, 5, PNG_FORMAT_RGB);
  ASSERT_EQ(Kit("zok encode bg01.zok f.png f.png"), 0) << Stderr();
  fs::create_directory(dir_ / "game");
  ASSERT_EQ(Kit("arc pack game/CHIP+.ARC bg01.zok bg01.png"), 0) << Stderr();
  int w = 0, h = 0;
  ASSERT_EQ(Kit("zok decode bg01.zok 1 one.png --archive game/CHIP+.ARC"), 0) << Stderr();
  EXPECT_EQ(ReadPng("one.png", PNG_FORMAT_RGB, &w, &h), twin);
  // The twin stands in for frame 1 alone. f.png was encoded twice so that there is a second frame
  // to ask for.
  ASSERT_EQ(Kit("zok decode bg01.zok 2 two.png --archive game/CHIP+.ARC"), 0) << Stderr();
  EXPECT_EQ(ReadPng("two.png", PNG_FORMAT_RGB, &w, &h), frame);
  // bg01.png lies beside the loose container here, yet without --archive it must not be picked up.
  ASSERT_EQ(Kit("zok decode bg01.zok 1 loose.png"), 0) << Stderr();
  EXPECT_EQ(ReadPng("loose.png", PNG_FORMAT_RGB, &w, &h), frame);
}

TEST_F(KitImages, FilEncodeDecode) {
  // Any pixel that is not black is covered, however dark or in whichever channel.
  std::vector<uint8_t> rgb(10 * 3 * 3, 0);
  std::vector<bool> covered(10 * 3);
  for (size_t i = 0; i < covered.size(); ++i) {
    covered[i] = i % 3 != 0;
    // Pixel 1 gets rgb[4] = 1 and pixel 4 gets rgb[13] = 255, so the faintest and the brightest
    // values both have to count.
    if (covered[i]) rgb[i * 3 + i % 3] = i % 2 ? 1 : 255;
  }
  WritePng("rain.png", rgb, 10, 3, PNG_FORMAT_RGB);
  ASSERT_EQ(Kit("fil encode rain.fil rain.png"), 0) << Stderr();
  std::vector<uint8_t> fil = Bytes("rain.fil");
  ASSERT_GE(fil.size(), 12u);
  // Width and height are stored as 32-bit values, low byte first. The extra parentheses keep the
  // commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<uint8_t>(fil.begin(), fil.begin() + 8)),
            (std::vector<uint8_t>{10, 0, 0, 0, 3, 0, 0, 0}));
  ASSERT_EQ(Kit("fil decode rain.fil back.png"), 0) << Stderr();
  int w = 0, h = 0;
  std::vector<uint8_t> back = ReadPng("back.png", PNG_FORMAT_GRAY, &w, &h);
  ASSERT_EQ(back.size(), covered.size());
  for (size_t i = 0; i < covered.size(); ++i) EXPECT_EQ(back[i], covered[i] ? 255 : 0) << i;
  Write("bad.fil", {10, 0, 0, 0, 3, 0, 0, 0, 200, 0, 0, 0, 1});
  EXPECT_EQ(Kit("fil decode bad.fil x.png"), 1);
  EXPECT_EQ(Kit("fil encode x.fil missing.png"), 1);
}

TEST_F(KitImages, DrawMakesPicturesForEncode) {
  ASSERT_EQ(Kit("draw d.png 8 4 hgrad=000000,FF0000 rect=2,1,3,2,00FF00 circle=7,3,1,0000FF"), 0) << Stderr();
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = ReadPng("d.png", PNG_FORMAT_RGB, &w, &h);
  ASSERT_EQ(w, 8);
  ASSERT_EQ(h, 4);
  auto px = [&](int x, int y) {
    // For (7, 3) the pixel starts at 93 and ends at 96, the vector's size; adding 3 to the pointer
    // avoids indexing past the last element.
    return std::vector<uint8_t>(&rgb[(y * 8 + x) * 3], &rgb[(y * 8 + x) * 3] + 3);
  };
  EXPECT_EQ(px(0, 0), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(px(7, 0), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(px(3, 2), (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_EQ(px(7, 3), (std::vector<uint8_t>{0, 0, 255}));
  ASSERT_EQ(Kit("draw a.png 2 2 --alpha fill=10203040"), 0) << Stderr();
  EXPECT_EQ(ReadPng("a.png", PNG_FORMAT_RGBA, &w, &h),
            (std::vector<uint8_t>{16, 32, 48, 64, 16, 32, 48, 64, 16, 32, 48, 64, 16, 32, 48, 64}));
  ASSERT_EQ(Kit("draw n.png 16 16 fill=808080 noise=3,20"), 0) << Stderr();
  ASSERT_EQ(Kit("zok encode n.zok d.png n.png"), 0) << Stderr();
  for (const char* bad : {"draw x.png 0 4", "draw x.png 4 4 fill=12345", "draw x.png 4 4 rect=1,2,3,00FF00",
                          "draw x.png 4 4 spiral=1"})
    EXPECT_EQ(Kit(bad), 1) << bad;
}

// Effect timing tables: the text form in, the game's reader out; what the game would refuse is refused.
TEST_F(KitImages, MatEncodeAndDecodeRoundTripAndRefuseBadTables) {
  // The lines stand in the order the decoder writes them, since its output is compared with this
  // text exactly.
  const std::string source = "loops -1\nblend 2\nfadein 1\nend 2\nstep 0 100\nstep 29 0\nstep 3 250\n";
  Write("fx.txt", std::vector<uint8_t>(source.begin(), source.end()));
  ASSERT_EQ(Kit("mat encode fx.mat fx.txt"), 0) << Stderr();
  const std::vector<uint8_t> mat = Bytes("fx.mat");
  // 20 header bytes, then two tables of 100 four-byte entries: 20 + 400 + 400. The second table
  // starts at 420.
  ASSERT_EQ(mat.size(), 820u);
  EXPECT_EQ(mat[8], 3);        // stepCount
  EXPECT_EQ(mat[20 + 4], 29);  // frame[1]
  EXPECT_EQ(mat[420 + 8], 250 & 0xFF);
  EXPECT_EQ(mat[420 + 9], 250 >> 8);
  std::string out;
  ASSERT_EQ(Kit("mat decode fx.mat", &out), 0);
  EXPECT_EQ(out, source);

  std::string hundredAndOne;
  for (int i = 0; i < 101; ++i) hundredAndOne += "step 0 10\n";
  // The good table above has step 29 and fadein 1, so 30 and 2 probe just past them; the first
  // text has no step at all.
  for (const std::string& bad :
       {std::string("loops 1\n"), std::string("step 30 10\n"), std::string("step 0 -1\n"),
        std::string("fadein 2\nstep 0 1\n"), std::string("speed 3\n"), hundredAndOne}) {
    Write("bad.txt", std::vector<uint8_t>(bad.begin(), bad.end()));
    EXPECT_EQ(Kit("mat encode bad.mat bad.txt"), 1) << bad;
  }
  std::vector<uint8_t> damaged = mat;
  // The file keeps its right size, so the count itself must be checked.
  damaged[8] = 101;  // stepCount
  Write("damaged.mat", damaged);
  EXPECT_EQ(Kit("mat decode damaged.mat"), 1);
  Write("short.mat", std::vector<uint8_t>(mat.begin(), mat.end() - 1));
  EXPECT_EQ(Kit("mat decode short.mat"), 1);
}

}  // namespace
