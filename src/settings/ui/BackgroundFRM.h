#pragma once
// The skin chooser "皮肤": eight previews of the title pictures; a click keeps
// that skin and closes the window, so that the opener reloads its pictures.

#include "uikit/FramedDialog.h"

namespace norix {

class TAppContext;

class TBackgroundFRM : public TFramedDialog {
    Q_OBJECT
public:
    explicit TBackgroundFRM(TAppContext& context, QWidget* parent = nullptr);

    /// The skin chosen (0 to 7), -1 while none was. exec() is Accepted once one was.
    int chosen() const { return m_chosen; }

    static constexpr int kPreviewSize = 153;

private:
    QPixmap preview(int n) const;
    void choose(int n);

    TAppContext& m_ctx;
    int m_chosen = -1;
};

} // namespace norix
