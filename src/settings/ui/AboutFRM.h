#pragma once
// The about window "关于": product name, version and a link to the web site.

#include "uikit/FramedDialog.h"

namespace norix {

class TAppContext;

class TAboutFRM : public TFramedDialog {
    Q_OBJECT
public:
    explicit TAboutFRM(TAppContext& context, QWidget* parent = nullptr);
};

} // namespace norix
