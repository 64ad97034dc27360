#pragma once
// Textures: Texture2D is a CPU-readable and writable picture (kept as RGBA8 in memory, uploaded to the
// device by apply()); RenderTexture is an off-screen target a camera can draw into and pixels can be read
// back from. Both are engine Objects, held by std::shared_ptr (the owner) and Ref (everyone else).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

// How the texels are meant. Memory always holds 4 bytes per texel (r, g, b, a); the format decides which
// channels carry meaning:
//   RGBA32  every channel as given;
//   RGB24   no alpha: alpha is always 255 and PNGs are written with three channels;
//   Alpha8  one channel of coverage: r = g = b = 255 (white) and the value lives in alpha. This is the
//           form of a font atlas: tint it with the quad's colour and blend by alpha.
enum class TextureFormat { RGBA32, RGB24, Alpha8 };
enum class FilterMode { Point, Bilinear };

// Base of everything a material or an overlay quad can show.
class Texture : public Object {
  public:
    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode() const { return filter_; }
    void setFilterMode(FilterMode f) {
        filter_ = f;
        ++revision_;
    }
    // Bumped whenever the device's copy must be refreshed (apply(), a resize, a filter change).
    uint64_t revision() const { return revision_; }

    // Opaque slot of the render device (the GL texture); freed with the texture.
    struct DeviceData {
        virtual ~DeviceData() = default;
    };
    std::unique_ptr<DeviceData>& deviceData() const { return device_; }

  protected:
    Texture(std::string name, int width, int height)
        : Object(std::move(name)), width_(width), height_(height) {}
    Texture(const Texture& o) : Object(o), width_(o.width_), height_(o.height_), filter_(o.filter_) {}
    int width_ = 0, height_ = 0;
    FilterMode filter_ = FilterMode::Bilinear;
    uint64_t revision_ = 1;
    mutable std::unique_ptr<DeviceData> device_;
};

// A pixel as four bytes, for bulk access.
struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Color32&) const = default;
};
Color32 toColor32(Color c);
Color toColor(Color32 c);

// Post-process anti-aliasing of a finished picture: where a pixel's brightness differs sharply from its
// neighbours', it is blended with the two neighbours across the edge, so that stair-stepped edges come out
// smooth. Flat areas are left exactly as they are.
class Texture2D;
void smoothEdges(Texture2D& picture);

// Rows run bottom to top: (0, 0) is the bottom-left texel, as pixels are read back from render targets.
class Texture2D : public Texture {
  public:
    // Throws std::invalid_argument unless 0 < width, height <= 16384. Starts fully transparent black
    // (opaque black for RGB24, transparent white for Alpha8).
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32,
              std::string name = "Texture2D");
    Texture2D(const Texture2D& other);  // a copy of the pixels, with no device copy yet
    static std::shared_ptr<Texture2D> create(int width, int height,
                                             TextureFormat format = TextureFormat::RGBA32);

    TextureFormat format() const { return format_; }

    // Pixel access. Out-of-range coordinates throw std::out_of_range. Writes go through the format's rules
    // (RGB24 forces alpha 1; Alpha8 keeps only alpha) and reach the device at the next apply().
    Color getPixel(int x, int y) const;
    void setPixel(int x, int y, Color c);
    Color32 getPixel32(int x, int y) const;
    void setPixel32(int x, int y, Color32 c);
    // All pixels, row by row from the bottom; setPixels throws std::invalid_argument on a size mismatch.
    std::vector<Color> getPixels() const;
    void setPixels(std::span<const Color> pixels);
    std::vector<Color32> getPixels32() const;
    void setPixels32(std::span<const Color32> pixels);
    // Fills the texture from one coverage byte per texel (rows from the bottom): white with that alpha.
    // Meant for Alpha8 font atlases; on other formats it writes the same white-with-alpha texels.
    void setAlpha8(std::span<const uint8_t> coverage);
    // Raw RGBA8 bytes, width * height * 4, rows from the bottom.
    const std::vector<uint8_t>& rawData() const { return data_; }
    std::vector<uint8_t>& rawData() { return data_; }

    // Marks the pixels for upload: the device sends them before the texture is next drawn.
    void apply();
    // The same for pixels changed only inside the rectangle (x, y, w, h), clipped to the texture: a device
    // copy that holds every change before it sends those rows alone.
    void apply(int x, int y, int w, int h);
    struct Region {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // What the device copy at `revision` lacks, when that is one rectangle (changes since it came only
    // through apply(x, y, w, h)); nullopt when all of the texture must be sent.
    std::optional<Region> changedSince(uint64_t revision) const;
    // For a texture of which nothing is sampled outside the rectangles given to apply(x, y, w, h) (a font
    // atlas): a new device copy starts blank and takes only those, not the whole texture first.
    void setSampledOnlyWhereApplied(bool on) { sampledOnlyWhereApplied_ = on; }
    // New size and format; the pixels are cleared. Throws like the constructor.
    void reinitialize(int width, int height, TextureFormat format);
    void reinitialize(int width, int height) { reinitialize(width, height, format_); }

    // Reads the rectangle (x, y, w, h) of the active render target (RenderTexture::active(), or the screen
    // when none is active) into this texture at (destX, destY). Returns false, logs and changes nothing when
    // the rectangle lies outside the source or the destination. apply() is still needed for the device copy.
    bool readPixels(int x, int y, int w, int h, int destX = 0, int destY = 0);

    // Decodes PNG or JPEG bytes (stb_image) into this texture (RGBA32, resized to the picture). Returns false
    // and leaves the texture unchanged on undecodable data, logging why.
    bool loadImage(std::span<const uint8_t> bytes);
    // A new texture from encoded bytes or from a file, or nullptr (logged) when it cannot be decoded.
    static std::shared_ptr<Texture2D> fromImage(std::span<const uint8_t> bytes);
    static std::shared_ptr<Texture2D> fromFile(const std::string& path);

    // PNG bytes of the texture (stb_image_write), top row first as PNG wants it. RGB24 gives a 3-channel PNG.
    std::vector<uint8_t> encodeToPNG() const;
    // Writes encodeToPNG() to path (replacing the file); false and a log line on an I/O error.
    bool savePNG(const std::string& path) const;

  private:
    void checkSize(int w, int h) const;
    size_t index(int x, int y) const;
    Color32 conform(Color32 c) const;

    TextureFormat format_;
    std::vector<uint8_t> data_;
    // The changes made by apply(x, y, w, h) one after another, from revision partialFrom_ to partialTo_ (any
    // other change ends the run): the rectangle of each with the revision it made, the oldest ones joined
    // into one when there are many.
    uint64_t partialFrom_ = 0, partialTo_ = 0;
    std::vector<std::pair<uint64_t, Region>> partials_;
    uint64_t blankRevision_ = 0;  // the revision at which the pixels were last all the format's blank
    bool sampledOnlyWhereApplied_ = false;
};

// An off-screen render target: colour (RGBA8) with an optional depth buffer.
class RenderTexture : public Texture {
  public:
    // Throws std::invalid_argument unless 0 < width, height <= 16384; depthBits is 0, 16 or 24 (24 is kept
    // for 32 too).
    RenderTexture(int width, int height, int depthBits = 24, std::string name = "RenderTexture");
    static std::shared_ptr<RenderTexture> create(int width, int height, int depthBits = 24);
    ~RenderTexture() override;

    int depthBits() const { return depthBits_; }
    // sRGB: the colours are kept sRGB-encoded, as on the screen (read back they equal the screen's); the
    // OpenGL device stores them in an sRGB texture, which decodes them to linear when sampled.
    bool sRGB() const { return srgb_; }
    void setSRGB(bool v) { srgb_ = v; }
    // Samples per pixel when drawn into (1: none); the device uses as many as it can, up to this.
    int antiAliasing() const { return antiAliasing_; }
    void setAntiAliasing(int samples) { antiAliasing_ = samples > 1 ? samples : 1; }

    // The render target that readPixels reads from; nullptr is the screen.
    static RenderTexture* active();
    static void setActive(RenderTexture* target);

    // Shortcut: reads the whole target (clipped to the texture) into dest at (0, 0), then dest.apply().
    bool readPixels(Texture2D& dest);

    // Filled by the device after each draw into this target: the colour it cleared with last and how many
    // times it was drawn. Mostly for tests on the null device.
    Color lastClearColor() const { return lastClear_; }
    int renderCount() const { return renders_; }

  private:
    friend class RenderDevice;
    int depthBits_;
    bool srgb_ = false;
    int antiAliasing_ = 1;
    Color lastClear_ = Color::clear();
    int renders_ = 0;
};

}  // namespace engine
