/*
 * Keeps textures as bottom-up rows of four bytes per texel in main memory and moves pixels between
 * that store, image files and the render device. Pixel writes change memory alone; a later apply()
 * raises the revision, and changedSince() tells how much a device copy at an older revision lacks.
 * Resizing and image loading raise the revision themselves. Image files hold the top row first, so
 * decoding and encoding both flip the rows. Reading back from the GPU goes through one
 * program-wide active render target, where null stands for the screen. A post-process filter for
 * jagged edges closes the code.
 */
#include "engine/render/texture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_device.h"

namespace engine {

namespace {
// At this limit a texture takes 16384 * 16384 * 4 = 2^30 bytes.
constexpr int kMaxSize = 16384;

// Clamping first keeps the cast from wrapping, and lround goes to the nearest step: 0.5 gives
// 127.5, which becomes 128.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f));
}

// Output callback for stb_image_write; context is the vector being filled. Appending keeps the
// result right however many pieces the encoder hands over.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// The CRC-32 that PNG chunks carry, taken one byte at a time through a table that is built on the
// first call.
uint32_t crc32(const uint8_t* p, size_t n) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Eight shift steps, one per bit, low bit first. Entry 128 shifts down to 1 in seven
            // steps, and the eighth turns it into 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes affect the result; the inversion at the end
    // belongs to the same standard.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// PNG stores its integers high byte first: 00 00 00 0D reads as 13. Each byte is widened before
// the shift, since a promoted int would take a high top byte into its sign bit.
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool isPng(std::span<const uint8_t> b) {
    return b.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, b.begin());
}
// A JPEG stream opens with the marker FF D8, and the next marker begins with FF again. This tells
// the kind of data only, not whether it can be decoded.
bool isJpeg(std::span<const uint8_t> b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// The decoder trusts the chunk layout and skips the checksums; a damaged file must not pass as a picture,
// so the structure is checked first: every chunk whole and its CRC right, IHDR first, IDAT present, IEND
// last.
bool checkPngChunks(std::span<const uint8_t> b, std::string& why) {
    // The walk starts just after the 8-byte signature, which isPng() must have matched already.
    size_t pos = 8;
    bool first = true, sawData = false;
    // 12 is the size of an empty chunk: 4 bytes each for length, type and CRC.
    while (pos + 12 <= b.size()) {
        uint32_t len = be32(&b[pos]);
        // The length comes from the file, so it is checked before anything is read through it. The
        // cap is PNG's own limit and also keeps len + 4 below from wrapping in 32 bits.
        if (len > 0x7FFFFFFFu || pos + 12 + len > b.size()) {
            why = "a chunk runs past the end of the file";
            return false;
        }
        const uint8_t* type = &b[pos + 4];
        std::string name(reinterpret_cast<const char*>(type), 4);
        // The CRC covers type and data but not the length, and sits right behind the data. For an
        // IHDR of 13 bytes at position 8, the type is at 12, the data at 16, the CRC at 29 and the
        // next chunk at 33.
        if (crc32(type, len + 4) != be32(&b[pos + 8 + len])) {
            why = "the checksum of the " + name + " chunk is wrong";
            return false;
        }
        if (first && name != "IHDR") {
            why = "the first chunk is " + name + ", not IHDR";
            return false;
        }
        first = false;
        if (name == "IDAT") sawData = true;
        pos += 12 + len;
        if (name == "IEND") {
            if (!sawData) {
                why = "the file has no image data (IDAT)";
                return false;
            }
            return true;
        }
    }
    why = "the file ends before its IEND chunk";
    return false;
}

// Returns a reference so that callers can assign through it. The pointer owns nothing, which is
// why ~RenderTexture() has to clear it.
RenderTexture*& activeTarget() {
    static RenderTexture* target = nullptr;
    return target;
}
}  // namespace

Color32 toColor32(Color c) {
    return {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
}
// A byte survives the trip through Color and back, because toByte() rounds away the float error:
// 128 becomes about 0.50196 and then 128 again.
Color toColor(Color32 c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// ---- Texture2D ----

Texture2D::Texture2D(int width, int height, TextureFormat format, std::string name)
    : Texture(std::move(name), width, height), format_(format) {
    checkSize(width, height);
    // Allocates and fills the pixels. As revision_ starts at 1, a new texture stands at revision 2
    // afterwards, leaving 0 free to mean "no device copy" in changedSince().
    reinitialize(width, height, format);
}

// The revision, the rectangle history and the sampled-only flag are not carried over but start at
// their defaults, so changedSince() asks for a full upload of the copy.
Texture2D::Texture2D(const Texture2D& other) : Texture(other), format_(other.format_), data_(other.data_) {}

std::shared_ptr<Texture2D> Texture2D::create(int width, int height, TextureFormat format) {
    return std::make_shared<Texture2D>(width, height, format);
}

void Texture2D::checkSize(int w, int h) const {
    if (w <= 0 || h <= 0 || w > kMaxSize || h > kMaxSize)
        throw std::invalid_argument("texture size " + std::to_string(w) + " x " + std::to_string(h) +
                                    " is out of range");
}

void Texture2D::reinitialize(int width, int height, TextureFormat format) {
    // Comes before any member is changed, so a refused size leaves the old picture as it was.
    checkSize(width, height);
    width_ = width;
    height_ = height;
    format_ = format;
    // conform() reads format_, so the new format must be stored by now.
    Color32 fill = conform(Color32{0, 0, 0, 0});
    data_.assign(static_cast<size_t>(width) * height * 4, 0);
    for (size_t i = 0; i < data_.size(); i += 4) {
        data_[i] = fill.r;
        data_[i + 1] = fill.g;
        data_[i + 2] = fill.b;
        data_[i + 3] = fill.a;
    }
    // Remembers which revision was blank. If the next change is a rectangle, its run starts
    // exactly here, and changedSince() can then spare a new device copy the full upload.
    blankRevision_ = ++revision_;
}

// Byte offset of a texel's red channel, and the bounds check for single-pixel access. In a texture
// 4 wide, (1, 2) gives (2 * 4 + 1) * 4 = 36.
size_t Texture2D::index(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is outside the " + std::to_string(width_) + " x " +
                                std::to_string(height_) + " texture");
    return (static_cast<size_t>(y) * width_ + x) * 4;
}

// Forces a colour into what the format can hold. setAlpha8() and readPixels() apply the same rules
// inline, so a change here must be made there too; writes through rawData() bypass them.
Color32 Texture2D::conform(Color32 c) const {
    switch (format_) {
        case TextureFormat::RGB24:
            c.a = 255;
            break;
        case TextureFormat::Alpha8:
            c.r = c.g = c.b = 255;
            break;
        case TextureFormat::RGBA32:
            break;
    }
    return c;
}

Color32 Texture2D::getPixel32(int x, int y) const {
    size_t i = index(x, y);
    return {data_[i], data_[i + 1], data_[i + 2], data_[i + 3]};
}

void Texture2D::setPixel32(int x, int y, Color32 c) {
    // Throws before anything is written when the pixel lies outside.
    size_t i = index(x, y);
    c = conform(c);
    data_[i] = c.r;
    data_[i + 1] = c.g;
    data_[i + 2] = c.b;
    data_[i + 3] = c.a;
}

Color Texture2D::getPixel(int x, int y) const {
    return toColor(getPixel32(x, y));
}
void Texture2D::setPixel(int x, int y, Color c) {
    setPixel32(x, y, toColor32(c));
}

std::vector<Color32> Texture2D::getPixels32() const {
    std::vector<Color32> out(static_cast<size_t>(width_) * height_);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {data_[i * 4], data_[i * 4 + 1], data_[i * 4 + 2], data_[i * 4 + 3]};
    return out;
}

std::vector<Color> Texture2D::getPixels() const {
    auto px = getPixels32();
    std::vector<Color> out(px.size());
    std::transform(px.begin(), px.end(), out.begin(), toColor);
    return out;
}

void Texture2D::setPixels32(std::span<const Color32> pixels) {
    // Checked before the loop, so a mismatch changes no pixel.
    if (pixels.size() != static_cast<size_t>(width_) * height_)
        throw std::invalid_argument("setPixels: " + std::to_string(pixels.size()) + " pixels given for a " +
                                    std::to_string(width_) + " x " + std::to_string(height_) + " texture");
    for (size_t i = 0; i < pixels.size(); ++i) {
        Color32 c = conform(pixels[i]);
        data_[i * 4] = c.r;
        data_[i * 4 + 1] = c.g;
        data_[i * 4 + 2] = c.b;
        data_[i * 4 + 3] = c.a;
    }
}

// Converts into a temporary and leaves the size check and the format's rules to setPixels32().
void Texture2D::setPixels(std::span<const Color> pixels) {
    std::vector<Color32> px(pixels.size());
    std::transform(pixels.begin(), pixels.end(), px.begin(), toColor32);
    setPixels32(px);
}

void Texture2D::setAlpha8(std::span<const uint8_t> coverage) {
    if (coverage.size() != static_cast<size_t>(width_) * height_)
        throw std::invalid_argument("setAlpha8: " + std::to_string(coverage.size()) + " values given for a " +
                                    std::to_string(width_) + " x " + std::to_string(height_) + " texture");
    for (size_t i = 0; i < coverage.size(); ++i) {
        data_[i * 4] = data_[i * 4 + 1] = data_[i * 4 + 2] = 255;
        // RGB24 has no alpha to hold the coverage, so its texels all come out opaque white.
        data_[i * 4 + 3] = format_ == TextureFormat::RGB24 ? 255 : coverage[i];
    }
}

void Texture2D::apply() {
    // partialTo_ is deliberately left behind: once it differs from revision_, the run of
    // rectangles is over and changedSince() asks for the whole texture.
    ++revision_;
}

namespace {
// The smallest rectangle around both. {0, 0, 2, 2} and {4, 1, 2, 3} give {0, 0, 6, 4}. An empty
// one is passed over, as its corner would otherwise stretch the result.
Texture2D::Region joined(const Texture2D::Region& a, const Texture2D::Region& b) {
    if (a.w == 0 || a.h == 0) return b;
    if (b.w == 0 || b.h == 0) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

void Texture2D::apply(int x, int y, int w, int h) {
    // Clips the corners rather than the size: x = -2 with w = 5 covers columns 0 to 2, giving x0 =
    // 0 and x1 = 3. A negative size counts as zero; an empty rectangle still makes a new revision.
    const int x0 = std::clamp(x, 0, width_), y0 = std::clamp(y, 0, height_);
    const int x1 = std::clamp(x + std::max(w, 0), 0, width_), y1 = std::clamp(y + std::max(h, 0), 0, height_);
    // Something other than a rectangle made the current revision, so a new run starts from it. On
    // a new texture at revision 2, the first call sets partialFrom_ to 2 and records its rectangle
    // under revision 3.
    if (revision_ != partialTo_) {
        partialFrom_ = revision_;
        partials_.clear();
    }
    partialTo_ = ++revision_;
    partials_.push_back({revision_, {x0, y0, x1 - x0, y1 - y0}});
    constexpr size_t kMostKept = 16;
    // Bounds the list by folding the oldest rectangle into the second, under the later revision. A
    // copy that lay between the two is sent more than it lacks, never less.
    if (partials_.size() > kMostKept) {
        partials_[1] = {partials_[1].first, joined(partials_[0].second, partials_[1].second)};
        partials_.erase(partials_.begin());
    }
}

std::optional<Texture2D::Region> Texture2D::changedSince(uint64_t revision) const {
    // The latest change was not a rectangle, so the list says nothing about it.
    if (revision_ != partialTo_) return std::nullopt;
    // A copy not made yet lacks only the rectangles when nothing else is ever sampled and the run of
    // rectangles began with the blank texture.
    if (revision == 0 ? !(sampledOnlyWhereApplied_ && partialFrom_ == blankRevision_)
                      : revision < partialFrom_)
        return std::nullopt;
    // Joins the rectangles made after the copy: with entries at 3, 4 and 5, a copy at 4 needs the
    // last alone. A copy already up to date gets an empty rectangle, which is not the same as
    // nullopt.
    Region r;
    for (const auto& [made, region] : partials_)
        if (made > revision) r = joined(r, region);
    return r;
}

// Both rectangles are checked first and the device writes into a scratch buffer, so each failure
// return leaves the texture untouched. The revision is not raised here.
bool Texture2D::readPixels(int x, int y, int w, int h, int destX, int destY) {
    RenderTexture* src = RenderTexture::active();
    ScreenSize screen = screenSize();
    int sw = src ? src->width() : screen.width;
    int sh = src ? src->height() : screen.height;
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > sw || y + h > sh) {
        log::error("readPixels: the rectangle (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                       std::to_string(w) + ", " + std::to_string(h) + ") lies outside the " +
                       std::to_string(sw) + " x " + std::to_string(sh) + " source",
                   this);
        return false;
    }
    if (destX < 0 || destY < 0 || destX + w > width_ || destY + h > height_) {
        log::error("readPixels: a " + std::to_string(w) + " x " + std::to_string(h) + " rectangle at (" +
                       std::to_string(destX) + ", " + std::to_string(destY) + ") does not fit the " +
                       std::to_string(width_) + " x " + std::to_string(height_) + " texture",
                   this);
        return false;
    }
    auto* device = Engine::runningModule<RenderDevice>();
    if (!device) {
        log::error("readPixels: no render device is installed", this);
        return false;
    }
    // Tightly packed rows, bottom one first, as they are copied below without a flip.
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
    if (!device->readPixels(src, x, y, w, h, rows.data())) return false;
    // Row by row into place (the rectangle was checked above), then the format's rules on the channels.
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    for (int row = 0; row < h; ++row) {
        uint8_t* to = &data_[index(destX, destY + row)];
        std::memcpy(to, &rows[static_cast<size_t>(row) * rowBytes], rowBytes);
        // RGBA32 keeps the bytes as read; the other formats get the rules of conform() applied in
        // place.
        if (format_ == TextureFormat::RGBA32) continue;
        for (size_t i = 0; i < rowBytes; i += 4) {
            if (format_ == TextureFormat::RGB24)
                to[i + 3] = 255;
            else
                to[i] = to[i + 1] = to[i + 2] = 255;
        }
    }
    return true;
}

// Checks run from cheap to costly: signature, PNG structure, size in the header, then decoding.
// Members are changed only once all have passed.
bool Texture2D::loadImage(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        log::error("loadImage: no image data", this);
        return false;
    }
    if (isPng(bytes)) {
        std::string why;
        if (!checkPngChunks(bytes, why)) {
            log::error("loadImage: damaged PNG: " + why, this);
            return false;
        }
    } else if (!isJpeg(bytes)) {
        log::error("loadImage: the data is neither a PNG nor a JPEG image", this);
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Captures w and h by reference, so the same test serves the header's size and, later, the
    // decoded one.
    auto sizeOutOfRange = [&] {
        if (w > 0 && h > 0 && w <= kMaxSize && h <= kMaxSize) return false;
        log::error(
            "loadImage: image size " + std::to_string(w) + " x " + std::to_string(h) + " is out of range",
            this);
        return true;
    };
    // The size is checked before decoding too: the decoder reserves the whole picture from the header alone.
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) &&
        sizeOutOfRange())
        return false;
    // The last argument asks for four channels whatever the file holds; channels receives the
    // file's own count. Pictures without alpha come out opaque.
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) {
        log::error(std::string("loadImage: cannot decode the image: ") + stbi_failure_reason(), this);
        return false;
    }
    if (sizeOutOfRange()) {
        // The decoder's buffer is a plain allocation, so each way out after decoding has to free
        // it.
        stbi_image_free(pixels);
        return false;
    }
    width_ = w;
    height_ = h;
    format_ = TextureFormat::RGBA32;
    data_.resize(static_cast<size_t>(w) * h * 4);
    // The decoder gives the top row first; our rows run from the bottom.
    const size_t stride = static_cast<size_t>(w) * 4;
    for (int row = 0; row < h; ++row)
        std::copy_n(pixels + static_cast<size_t>(h - 1 - row) * stride, stride, data_.begin() + row * stride);
    stbi_image_free(pixels);
    // Counts as a change of the whole texture, so no apply() is needed after loading.
    ++revision_;
    return true;
}

std::shared_ptr<Texture2D> Texture2D::fromImage(std::span<const uint8_t> bytes) {
    // A 1 x 1 placeholder, because the constructor refuses an empty size; loadImage() replaces it.
    auto t = std::make_shared<Texture2D>(1, 1);
    if (!t->loadImage(bytes)) return nullptr;
    return t;
}

std::shared_ptr<Texture2D> Texture2D::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::error("cannot open the image file " + path);
        return nullptr;
    }
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives an empty vector, which loadImage() rejects.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto t = std::make_shared<Texture2D>(1, 1);
    // Named before loading, so the name is already set when loadImage() logs with this object.
    t->setName(path);
    if (!t->loadImage(bytes)) return nullptr;
    return t;
}

std::vector<uint8_t> Texture2D::encodeToPNG() const {
    const int channels = format_ == TextureFormat::RGB24 ? 3 : 4;
    std::vector<uint8_t> flipped(static_cast<size_t>(width_) * height_ * channels);
    for (int row = 0; row < height_; ++row) {
        // Stored rows run upwards and PNG rows downwards: with height 3, output row 0 is taken
        // from stored row 2. The source step is always 4 bytes per texel, while the output step is
        // 3 for RGB24.
        const uint8_t* src = &data_[static_cast<size_t>(height_ - 1 - row) * width_ * 4];
        uint8_t* dst = &flipped[static_cast<size_t>(row) * width_ * channels];
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < channels; ++c) dst[x * channels + c] = src[x * 4 + c];
    }
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(appendBytes, &png, width_, height_, channels, flipped.data(),
                                width_ * channels)) {
        log::error("encodeToPNG: the encoder failed", this);
        // An empty result is the failure signal that savePNG() tests for, so partial output must
        // not remain.
        png.clear();
    }
    return png;
}

bool Texture2D::savePNG(const std::string& path) const {
    auto png = encodeToPNG();
    if (png.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        log::error("cannot write the PNG file " + path, this);
        return false;
    }
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose() writes out what is still buffered, so its result counts too. It stands first in the
    // condition so that the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) log::error("writing the PNG file " + path + " failed", this);
    return ok;
}

// ---- RenderTexture ----

RenderTexture::RenderTexture(int width, int height, int depthBits, std::string name)
    : Texture(std::move(name), width, height), depthBits_(depthBits >= 24 ? 24 : depthBits) {
    if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize)
        throw std::invalid_argument("render texture size " + std::to_string(width) + " x " +
                                    std::to_string(height) + " is out of range");
    // Tests the argument, not depthBits_: the initializer has already turned anything from 24 up
    // into 24, which would hide a value such as 40.
    if (depthBits != 0 && depthBits != 16 && depthBits != 24 && depthBits != 32)
        throw std::invalid_argument("render texture depth of " + std::to_string(depthBits) +
                                    " bits is not supported");
}

std::shared_ptr<RenderTexture> RenderTexture::create(int width, int height, int depthBits) {
    return std::make_shared<RenderTexture>(width, height, depthBits);
}

RenderTexture::~RenderTexture() {
    // Without this the active pointer would dangle; later reads go to the screen instead.
    if (activeTarget() == this) activeTarget() = nullptr;
}

RenderTexture* RenderTexture::active() {
    return activeTarget();
}
// Takes no ownership: the caller keeps the target alive for as long as it is to be read from.
void RenderTexture::setActive(RenderTexture* target) {
    activeTarget() = target;
}

bool RenderTexture::readPixels(Texture2D& dest) {
    // Texture2D::readPixels() reads from whatever is active, so this target is made active for the
    // call and the previous one put back.
    RenderTexture* before = active();
    setActive(this);
    // Taking the smaller of each side makes the rectangle fit both: an 800 x 600 target read into
    // a 512 x 512 texture gives its bottom-left 512 x 512.
    bool ok = dest.readPixels(0, 0, std::min(width_, dest.width()), std::min(height_, dest.height()));
    setActive(before);
    if (ok) dest.apply();
    return ok;
}

}  // namespace engine

namespace engine {

// Works on the pixels in memory alone, so the caller still has to call apply() for the device to
// see the result. The outermost pixels keep their values because they lack a neighbour on some
// side.
void smoothEdges(Texture2D& picture) {
    const int w = picture.width(), h = picture.height();
    if (w < 3 || h < 3) return;
    const std::vector<Color32> in = picture.getPixels32();
    // Results go to a second copy, so that a blended pixel never feeds into its neighbour's
    // contrast test.
    std::vector<Color32> out = in;
    // Brightness from 0 to 255, with green weighted most.
    auto luma = [&](int x, int y) {
        const Color32& c = in[static_cast<size_t>(y) * w + x];
        return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    };
    auto blend = [](const Color32& c, const Color32& a, const Color32& b) {
        // Weights 2, 1, 1 over 4, with + 2 to round to nearest: a 0 between 255 and 0 becomes 257
        // / 4 = 64. Alpha is kept from the middle pixel.
        auto mix = [](int m, int p, int q) { return static_cast<uint8_t>((2 * m + p + q + 2) / 4); };
        return Color32{mix(c.r, a.r, b.r), mix(c.g, a.g, b.g), mix(c.b, a.b, b.b), c.a};
    };
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const float c = luma(x, y), n = luma(x, y + 1), s = luma(x, y - 1), e = luma(x + 1, y),
                        wl = luma(x - 1, y);
            // The threshold below is 24 until the brightest of the five passes 192, then an eighth
            // of it, about 32 at 255.
            const float hi = std::max({c, n, s, e, wl}), lo = std::min({c, n, s, e, wl});
            // Only marked contrast is an edge: a fixed floor for dark areas, a share of the brightest else.
            if (hi - lo < std::max(24.0f, 0.125f * hi)) continue;
            // Index in pixels, not bytes, so i + w is the pixel above. For a dark grey-scale pixel
            // of 0 with 200 above and 0 on the other sides, the vertical change is 200 against 0
            // sideways, and blending with above and below gives 202 / 4 = 50.
            const size_t i = static_cast<size_t>(y) * w + x;
            // The edge runs along the direction that changes least: blend across it.
            if (std::abs(n + s - 2 * c) >= std::abs(e + wl - 2 * c))
                out[i] = blend(in[i], in[i + w], in[i - w]);
            else
                out[i] = blend(in[i], in[i + 1], in[i - 1]);
        }
    picture.setPixels32(out);
}

}  // namespace engine
