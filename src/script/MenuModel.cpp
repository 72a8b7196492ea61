/*
 * Holds the table that ties each menu settings directive to the MenuSettings member it fills. An
 * entry gives the script name, the kind of value, the accepted keywords if there are any, and a
 * pointer to the member. The settings reader looks a name up by position, switches on the kind and
 * writes through the member pointer, so a directive of an existing kind usually needs no new
 * parsing code. The table and its keyword lists are constant data with static lifetime.
 */
#include "script/MenuModel.h"

namespace corvane {

namespace {
// In this and the following lists a keyword's position is the integer stored in the settings.
// Reordering a list changes the meaning of the defaults in MenuSettings and of whatever reads the
// stored codes.
constexpr std::string_view kDrawStyles[] = {"NORMAL", "TILE", "STRETCH"};
// SeparatorsAlignment starts at 2, which is CENTER here.
constexpr std::string_view kHorz[] = {"LEFT", "RIGHT", "CENTER"};
constexpr std::string_view kVert[] = {"TOP", "BOTTOM", "MIDDLE"};
constexpr std::string_view kDirections[] = {"DOWNTOUP", "UPTODOWN"};
// BarGradientStyle starts at 1, so VERTICAL has to stay second.
constexpr std::string_view kGradients[] = {"HORIZONTAL", "VERTICAL", "DIAGONALLEFTTORIGHT",
                                           "DIAGONALRIGHTTOLEFT"};
constexpr std::string_view kSides[] = {"LEFT", "RIGHT"};
constexpr std::string_view kSeparatorStyles[] = {"NORMAL", "SHORTLINE", "CAPTION"};

using T = MenuValueType;
using S = MenuSettings;

// The type and the member of an entry must agree: the reader calls std::get for the alternative
// that the type implies, and a mismatch throws std::bad_variant_access at run time, not when
// compiling. A Keyword entry shares the int alternative with Integer and also needs its keyword
// list, as an empty one would match no value. The position of an entry is also its slot in
// MenuDirectiveLines.
const MenuDirective kDirectives[] = {
    {"AutoHotkeys", T::Boolean, {}, &S::AutoHotkeys},
    {"AutoLineReduction", T::Boolean, {}, &S::AutoLineReduction},
    {"BarBackPictureDrawStyle", T::Keyword, kDrawStyles, &S::BarBackPictureDrawStyle},
    {"BarBackPictureHorzAlignment", T::Keyword, kHorz, &S::BarBackPictureHorzAlignment},
    {"BarBackPictureOffsetX", T::Integer, {}, &S::BarBackPictureOffsetX},
    {"BarBackPictureOffsetY", T::Integer, {}, &S::BarBackPictureOffsetY},
    {"BarBackPicturePicture", T::Picture, {}, &S::BarBackPicturePicture},
    {"BarBackPictureTransparent", T::Boolean, {}, &S::BarBackPictureTransparent},
    {"BarBackPictureVertAlignment", T::Keyword, kVert, &S::BarBackPictureVertAlignment},
    {"BarCaptionAlignment", T::Keyword, kVert, &S::BarCaptionAlignment},
    {"BarCaptionCaption", T::Text, {}, &S::BarCaptionCaption},
    {"BarCaptionDepth", T::Integer, {}, &S::BarCaptionDepth},
    {"BarCaptionDirection", T::Keyword, kDirections, &S::BarCaptionDirection},
    {"BarCaptionFont", T::Font, {}, &S::BarCaptionFont},
    {"BarCaptionHighlightColor", T::Colour, {}, &S::BarCaptionHighlightColor},
    {"BarCaptionOffsetY", T::Integer, {}, &S::BarCaptionOffsetY},
    {"BarCaptionShadowColor", T::Colour, {}, &S::BarCaptionShadowColor},
    {"BarPictureHorzAlignment", T::Keyword, kHorz, &S::BarPictureHorzAlignment},
    {"BarPictureOffsetX", T::Integer, {}, &S::BarPictureOffsetX},
    {"BarPictureOffsetY", T::Integer, {}, &S::BarPictureOffsetY},
    {"BarPicturePicture", T::Picture, {}, &S::BarPicturePicture},
    {"BarPictureTransparent", T::Boolean, {}, &S::BarPictureTransparent},
    {"BarPictureVertAlignment", T::Keyword, kVert, &S::BarPictureVertAlignment},
    {"BarBorder", T::Colour, {}, &S::BarBorder},
    {"BarGradientEnd", T::Colour, {}, &S::BarGradientEnd},
    {"BarGradientStart", T::Colour, {}, &S::BarGradientStart},
    {"BarGradientStyle", T::Keyword, kGradients, &S::BarGradientStyle},
    {"BarSide", T::Keyword, kSides, &S::BarSide},
    {"BarSpace", T::Integer, {}, &S::BarSpace},
    {"BarVisible", T::Boolean, {}, &S::BarVisible},
    {"BarWidth", T::Integer, {}, &S::BarWidth},
    {"MenuFont", T::Font, {}, &S::MenuFont},
    {"SeparatorsAlignment", T::Keyword, kHorz, &S::SeparatorsAlignment},
    {"SeparatorsFade", T::Boolean, {}, &S::SeparatorsFade},
    {"SeparatorsFadeColor", T::Colour, {}, &S::SeparatorsFadeColor},
    {"SeparatorsFadeWidth", T::Integer, {}, &S::SeparatorsFadeWidth},
    {"SeparatorsFlatLines", T::Boolean, {}, &S::SeparatorsFlatLines},
    {"SeparatorsFont", T::Font, {}, &S::SeparatorsFont},
    {"SeparatorsGradientEnd", T::Colour, {}, &S::SeparatorsGradientEnd},
    {"SeparatorsGradientStart", T::Colour, {}, &S::SeparatorsGradientStart},
    {"SeparatorsGradientStyle", T::Keyword, kGradients, &S::SeparatorsGradientStyle},
    {"SeparatorsSeparatorStyle", T::Keyword, kSeparatorStyles, &S::SeparatorsSeparatorStyle},
};
// Arrays sized by kDirectiveCount are indexed by table position, so the count has to grow with the
// table. The order is not checked.
static_assert(std::size(kDirectives) == MenuSettings::kDirectiveCount);
}  // namespace

// The span stays valid for the whole run, which lets the reader keep views of the names.
std::span<const MenuDirective> MenuDirectives() { return kDirectives; }

}  // namespace corvane
