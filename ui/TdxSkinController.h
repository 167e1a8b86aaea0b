#pragma once
#include <QString>

// Stand-in for the skin controller: gives every window of the application one look. A look
// only; it carries no behaviour.
class TdxSkinController {
public:
    QString SkinName;
    bool NativeStyle = true;

    // Applies the skin to the application (known skins: "Office2016Colorful").
    void Apply() const;
};
