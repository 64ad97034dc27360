#pragma once
// TextLabel: UTF-8 text drawn in its object's rectangle with a font, a size in canvas units, a colour,
// an alignment and optional word wrap. Labels are not raycast targets unless told: a label over a button
// lets the press through to it (a label inside a button belongs to the button either way).
#include <memory>
#include <string>

#include "engine/ui/graphic.h"
#include "engine/ui/text_layout.h"

namespace engine {

class Font;

class TextLabel final : public Graphic {
    ENGINE_COMPONENT(TextLabel)
  public:
    TextLabel();

    const std::string& text() const { return text_; }
    void setText(std::string text);
    float fontSize() const { return fontSize_; }
    void setFontSize(float size) { fontSize_ = size > 0 ? size : 1; }
    HorizontalAlign horizontalAlign() const { return horizontal_; }
    VerticalAlign verticalAlign() const { return vertical_; }
    void setAlignment(HorizontalAlign h, VerticalAlign v) {
        horizontal_ = h;
        vertical_ = v;
    }
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool wrap) { wordWrap_ = wrap; }
    float lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(float s) { lineSpacing_ = s; }

    // The font; the default font unless set. Null when no font could be loaded: the label draws nothing.
    const std::shared_ptr<Font>& font() const { return font_; }
    void setFont(std::shared_ptr<Font> font) { font_ = std::move(font); }

    // The layout of the last draw (or of the given rectangle), for measuring and tests.
    const TextLayout& layoutFor(const ResolvedRect& rect);
    // The pixel size the text is drawn at inside a rectangle with this scale.
    int pixelSizeFor(const ResolvedRect& rect) const;

    void populate(const ResolvedRect& rect, DrawList& out) override;

  private:
    std::string text_;
    float fontSize_ = 24;
    HorizontalAlign horizontal_ = HorizontalAlign::Left;
    VerticalAlign vertical_ = VerticalAlign::Top;
    bool wordWrap_ = true;
    float lineSpacing_ = 1;
    std::shared_ptr<Font> font_;

    // The last layout and what it was made from.
    struct Cache {
        bool valid = false;
        std::u32string text;
        Rect rect;
        TextStyle style;
        const Font* font = nullptr;
        TextLayout layout;
    };
    Cache cache_;
    bool textDirty_ = true;
};

}  // namespace engine
