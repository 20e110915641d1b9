/*
 * Builds the viewer's Assets by handing assetTable, which pairs resource paths with fields, to
 * common::loadAssets.
 */
#include "viewer/assets.h"

namespace veil::viewer {

Assets Assets::load()
{
    return common::loadAssets(assetTable);
}

} // namespace veil::viewer
