#pragma once
// The skin chooser's one action: keeping the chosen title picture in the settings.

#include <string>

namespace norix {

class TAppContext;

/// The number of skins the chooser offers.
constexpr int kSkinCount = 8;

/// The title picture of skin n (0 to kSkinCount - 1): "title" + n + ".jpg".
std::string SkinPictureFile(int n);

/// Writes `bg` of section "option" for skin n; a failed write is reported, false then.
bool ChooseSkin(TAppContext& context, int n);

} // namespace norix
