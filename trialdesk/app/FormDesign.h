// The window's design, written once for both faces (Qt, Win32) and their tests: the form, its
// controls in the design's order with their captions and places in client pixels at 96 dpi, the font
// and the tab order.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace td {

enum class TControlKind { Label, Edit, Button };

struct TControlDesign {
  TControlKind Kind;
  std::string_view Name;  // the control's name, as the faces and their tests find it
  std::u16string_view Text;
  int Left;
  int Top;
  int Width;
  int Height;
  bool WordWrap = false;  // a label whose text wraps within its width
};

struct TFormDesign {
  std::string_view Name;
  std::u16string_view Caption;
  int Left;
  int Top;
  int ClientWidth;
  int ClientHeight;
  // The design's font, with a character height (not a cell height) in pixels.
  std::u16string_view FontFace;
  int FontPixels;
  // Where the design's font is missing, these narrow sans serifs, in turn, keep the texts inside
  // their controls.
  std::array<std::u16string_view, 3> FontSubstitutes;
};

inline constexpr TFormDesign kForm{
    .Name = "Form1",
    .Caption = u"Test TabulonX.dll",
    .Left = 46,
    .Top = 178,
    .ClientWidth = 448,
    .ClientHeight = 144,
    .FontFace = u"MS Sans Serif",
    .FontPixels = 11,
    .FontSubstitutes = {u"Microsoft Sans Serif", u"DejaVu Sans Condensed", u"Liberation Sans Narrow"},
};

inline constexpr std::array<TControlDesign, 8> kControls{{
    {TControlKind::Label, "Label2", u"Source", 16, 11, 34, 13},
    {TControlKind::Edit, "edSrc", u"c:\\Source.XLS", 56, 8, 385, 21},
    {TControlKind::Label, "Label3", u"Dest", 26, 42, 22, 13},
    {TControlKind::Edit, "edDest", u"c:\\Dest.PDF", 56, 40, 385, 21},
    {TControlKind::Label, "Label1", u"Params", 16, 75, 35, 13},
    {TControlKind::Edit, "edParams", u"-cpdf", 56, 72, 385, 21},
    {TControlKind::Label, "Label4",
     u"If you use ActiveX on a web-server, please, remember to register it in your web-server account", 56,
     104, 269, 26, true},
    {TControlKind::Button, "bnTest", u"Test", 368, 104, 75, 25},
}};

// The order Tab walks. edParams comes first although it is the third edit from the top, so it holds
// the focus at start.
inline constexpr std::array<std::string_view, 4> kTabOrder{"edParams", "edSrc", "edDest", "bnTest"};

// The design of the control called name; nullopt for a name the design does not have.
constexpr std::optional<TControlDesign> ControlDesign(std::string_view name) {
  for (const TControlDesign& control : kControls)
    if (control.Name == name) return control;
  return std::nullopt;
}

}  // namespace td
