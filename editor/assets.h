#pragma once
// The editor's pictures, icon and sound clips, embedded in the program (made by
// scripts/make-assets).
#include "common/assets.h"

#include <string>
#include <string_view>

namespace veil::editor {

struct Assets {
    std::string saveButton;   // a floppy disk and 保存
    std::string saveAsButton; // 另存为
    std::string clearButton;  // a red cross and 清空
    std::string exportButton; // 导出
    std::string unlockButton; // a green tick and 确定
    std::string icon;         // the program's icon, also the tray's
    std::string aboutBackground;

    std::string errorSound;   // before a refusal message
    std::string successSound; // a save, a copy or an export succeeded
    std::string failureSound; // a save, a copy or an export failed
    std::string clearSound;   // clearButton
    std::string unlockSound;  // the right password unsealed the data

    // Reads every asset from the program's embedded resources; a missing one is empty.
    static Assets load();
};

// Where load() finds each asset, for checks that the embedding is whole.
using AssetEntry = common::AssetEntry<Assets>;
inline constexpr AssetEntry assetTable[] = {
    {":/editor/save.jpg", &Assets::saveButton},       {":/editor/saveas.jpg", &Assets::saveAsButton},
    {":/editor/clear.jpg", &Assets::clearButton},     {":/editor/export.jpg", &Assets::exportButton},
    {":/editor/unlock.jpg", &Assets::unlockButton},   {":/editor/veilpic.ico", &Assets::icon},
    {":/editor/about.jpg", &Assets::aboutBackground}, {":/editor/error.wav", &Assets::errorSound},
    {":/editor/success.wav", &Assets::successSound},  {":/editor/failure.wav", &Assets::failureSound},
    {":/editor/clear.wav", &Assets::clearSound},      {":/editor/unlock.wav", &Assets::unlockSound},
};

} // namespace veil::editor
