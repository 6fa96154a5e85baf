#pragma once
// How the content system's objects cross into Lua. Requests and loaders come from pools that live
// for the process; scripts hold them by their lease, so a released one tests null (IsNull) and a
// reused one is not the script's any more; manifests are shared with the bundle manager; a path
// map made by a script is the script's own.
#include "assetbundles/AssetAsyncLoader.h"
#include "assetbundles/AssetBundleAsyncLoader.h"
#include "assetbundles/Manifest.h"
#include "assetbundles/ResourceWebRequester.h"
#include "platform/lua/Ownership.h"

QUILL_LUA_OWNERSHIP(quill::ResourceAsyncOperation, Weak);
QUILL_LUA_OWNERSHIP(quill::ResourceWebRequester, Weak);
QUILL_LUA_OWNERSHIP(quill::BaseAssetBundleAsyncLoader, Weak);
QUILL_LUA_OWNERSHIP(quill::BaseAssetAsyncLoader, Weak);
QUILL_LUA_OWNERSHIP(quill::AssetBundleAsyncLoader, Weak);
QUILL_LUA_OWNERSHIP(quill::AssetAsyncLoader, Weak);
QUILL_LUA_OWNERSHIP(quill::Manifest, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::Asset, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::BytesAsset, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::TextureAsset, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::Bundle, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::BundleManifest, Shared);
