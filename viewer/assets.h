#pragma once
// The viewer's pictures, icon and sound clips, embedded in the program (made by
// scripts/make-assets; the clips and the picture both programs use are the
// editor's files).
#include "common/assets.h"

#include <string>
#include <string_view>

namespace veil::viewer {

struct Assets {
    std::string openButton; // a folder and 打开
    std::string editButton; // a pencil and 编辑
    std::string exitButton; // a door and 退出
    // viewButton's four captions.
    std::string viewDecrypt; // 解密
    std::string viewView;    // 查看
    std::string viewNoData;  // 无数据
    std::string viewBack;    // 返回
    std::string icon;        // the program's icon, also the tray's
    std::string aboutBackground;

    std::string warningSound; // a refused load; the view button without data
    std::string loadedSound;  // a picture was loaded
    std::string deniedSound;  // nothing loaded; a hand-off failed; a wrong password
    std::string backSound;    // leaving the text
    std::string successSound; // a plain text is shown
    std::string unlockSound;  // a sealed text is shown

    // Reads every asset from the program's embedded resources; a missing one is empty.
    static Assets load();
};

// Where load() finds each asset, for checks that the embedding is whole.
using AssetEntry = common::AssetEntry<Assets>;
inline constexpr AssetEntry assetTable[] = {
    {":/viewer/open.jpg", &Assets::openButton},       {":/viewer/edit.jpg", &Assets::editButton},
    {":/viewer/exit.jpg", &Assets::exitButton},       {":/viewer/view-decrypt.jpg", &Assets::viewDecrypt},
    {":/viewer/view-view.jpg", &Assets::viewView},    {":/viewer/view-nodata.jpg", &Assets::viewNoData},
    {":/viewer/view-back.jpg", &Assets::viewBack},    {":/viewer/veilpeek.ico", &Assets::icon},
    {":/viewer/about.jpg", &Assets::aboutBackground}, {":/viewer/warning.wav", &Assets::warningSound},
    {":/viewer/loaded.wav", &Assets::loadedSound},    {":/viewer/denied.wav", &Assets::deniedSound},
    {":/viewer/back.wav", &Assets::backSound},        {":/viewer/success.wav", &Assets::successSound},
    {":/viewer/unlock.wav", &Assets::unlockSound},
};

} // namespace veil::viewer
