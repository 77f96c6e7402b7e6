/*
 * Maps a skin number to its title picture file and stores it as "bg" in section "option"; for
 * example, skin 3 gives "title3.jpg".
 */
#include "settings/SkinChoice.h"

#include "service/AppContext.h"
#include "service/Notifier.h"

namespace norix {

std::string SkinPictureFile(int n) {
    return "title" + std::to_string(n) + ".jpg";
}

bool ChooseSkin(TAppContext& context, int n) {
    try {
        context.settings().write("option", "bg", SkinPictureFile(n));
    } catch (const SettingsWriteError& e) {
        context.notifier().error(e.what());
        return false;
    }
    return true;
}

} // namespace norix
