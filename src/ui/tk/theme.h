// The look of every widget in one place.
#pragma once

#include "ui/tk/style.h"

namespace vorn::tk::theme {

inline constexpr Style border{Color::Default};
inline constexpr Style borderFocused{Color::Teal};
inline constexpr Style title{Color::Default, Color::Default, AttrBold};
inline constexpr Style titleFocused{Color::Teal, Color::Default, AttrBold};
inline constexpr Style text{Color::Default};
inline constexpr Style label{Color::Teal};
inline constexpr Style field{Color::White, Color::Blue};
inline constexpr Style fieldFocused{Color::Black, Color::Teal};
inline constexpr Style button{Color::White, Color::Blue};
inline constexpr Style buttonFocused{Color::Black, Color::Teal, AttrBold};
inline constexpr Style selected{Color::Black, Color::Teal};
inline constexpr Style selectedUnfocused{Color::Default, Color::Default, AttrReverse};
inline constexpr Style shortcut{Color::Yellow};
inline constexpr Color secondaryText = Color::Gray;

}  // namespace vorn::tk::theme
