#pragma once
// How the content system's objects cross into Lua. Requests and loaders come from pools that live
// for the process, so scripts borrow them; manifests are shared with the bundle manager; a path
// map made by a script is the script's own.
#include "assetbundles/AssetAsyncLoader.h"
#include "assetbundles/AssetBundleAsyncLoader.h"
#include "assetbundles/Manifest.h"
#include "assetbundles/ResourceWebRequester.h"
#include "platform/lua/Ownership.h"

QUILL_LUA_OWNERSHIP(quill::ResourceAsyncOperation, Borrowed);
QUILL_LUA_OWNERSHIP(quill::ResourceWebRequester, Borrowed);
QUILL_LUA_OWNERSHIP(quill::BaseAssetBundleAsyncLoader, Borrowed);
QUILL_LUA_OWNERSHIP(quill::BaseAssetAsyncLoader, Borrowed);
QUILL_LUA_OWNERSHIP(quill::AssetBundleAsyncLoader, Borrowed);
QUILL_LUA_OWNERSHIP(quill::AssetAsyncLoader, Borrowed);
QUILL_LUA_OWNERSHIP(quill::Manifest, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::Asset, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::BytesAsset, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::TextureAsset, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::Bundle, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::BundleManifest, Shared);
