/*
 * Builds the editor's Assets by handing assetTable to the common loader.
 */
#include "editor/assets.h"

namespace veil::editor {

Assets Assets::load()
{
    return common::loadAssets(assetTable);
}

} // namespace veil::editor
