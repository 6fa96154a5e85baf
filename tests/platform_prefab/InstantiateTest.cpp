// Prefab instantiation through the component registry: objects, components and properties,
// shared materials, assets through the resolver, references, the order of construction, keeping
// or resetting the world position, content problems, and copies of live objects.
#include <gtest/gtest.h>

#include "platform/bundle/Audio.h"
#include "platform/bundle/Prefab.h"
#include "platform/bundle/Texture.h"
#include "platform/prefab/ComponentRegistry.h"
#include "platform/prefab/Instantiate.h"
#include "platform/ui/AnimationPlayer.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/Drawable.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/ScrollWidget.h"
#include "platform/ui/SliderWidget.h"
#include "platform/ui/SoundSource.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/UiComponentTypes.h"
#include "platform_ui/UiFixture.h"
#include "support/LogCapture.h"

namespace quill::platform {
namespace {

using nlohmann::json;
using testing::UiScene;

// Two pixels in one row at four bytes each make the 8 bytes, all with the value 7. Each call makes
// a new asset, so equal texture pointers in a test mean that one object is shared.
std::shared_ptr<TextureAsset> Texture(const std::string& name) {
  return std::make_shared<TextureAsset>(name, DecodedImage{2, 1, std::vector<uint8_t>(8, 7)});
}

// The tree for the building and cloning tests. The material "Shine" is declared once at the root
// and used by name from Text and Panel1. The path in "fill" starts below the root, so it does not
// contain "UIDownloadTip". It is parsed during static initialisation, so malformed text would
// throw before a test runs.
const json kDialog = json::parse(R"({
  "name": "UIDownloadTip",
  "materials": {"Shine": {"shader": "UI/Shine", "renderQueue": 3100,
                          "properties": {"_DetailTex": {"kind": "texture", "texture": "Hall/UI/shine.png",
                                                        "offset": [0.25, 0]}}}},
  "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                 {"type": "UiSurface", "sortOrder": 1000}],
  "children": [
    {"name": "BgRoot",
     "components": [{"type": "LayoutRect", "sizeDelta": [600, 400], "scale": [0.5, 0.5, 0]},
                    {"type": "AnimationPlayer", "defaultState": "open",
                     "states": [{"name": "open", "length": 0.5, "events": [{"time": 0.5, "function": "Opened"}]}]}],
     "children": [
       {"name": "Bg", "components": [{"type": "LayoutRect"}, {"type": "PictureWidget", "sprite": "Hall/UI/bg.png",
                                                             "colour": "#FF000080"}],
        "children": [
          {"name": "GoBtn", "components": [{"type": "LayoutRect"}, {"type": "PictureWidget"},
                                           {"type": "ButtonWidget", "transition": "scale", "pressedScale": 0.8}],
           "children": [{"name": "Text", "components": [{"type": "LayoutRect"},
                                                        {"type": "TextWidget", "text": "UPDATE", "fontSize": 30,
                                                         "material": "Shine"}]}]},
          {"name": "Panel1", "components": [{"type": "LayoutRect"}, {"type": "PictureWidget", "material": "Shine"}]},
          {"name": "Panel2", "active": false, "components": [{"type": "LayoutRect"}, {"type": "PictureWidget"}]},
          {"name": "Bar", "components": [{"type": "LayoutRect"}, {"type": "SliderWidget", "value": 0.75, "fill": "BgRoot/Bg/Bar/Fill"}],
           "children": [{"name": "Fill", "components": [{"type": "LayoutRect", "anchorMax": [0, 1]}]}]}
        ]}
     ]},
    {"name": "Click", "components": [{"type": "SoundSource", "clip": "Hall/Sound/Click.wav", "loop": true}]}
  ]
})");

// The ending of the path decides the kind of asset, and other endings give null, which Instantiate
// reports as "no asset". When `asked` is given, each request is noted before it is answered,
// failed ones too; the vector must outlive the resolver.
AssetResolver Resolver(std::vector<std::string>* asked = nullptr) {
  return [asked](const std::string& path) -> std::shared_ptr<Asset> {
    if (asked != nullptr) asked->push_back(path);
    if (path.ends_with(".png")) return Texture(path);
    if (path.ends_with(".wav")) {
      // Ten samples of one channel at 100 per second last 10 / 100 = 0.1 seconds, the clip length
      // checked below.
      return std::make_shared<AudioAsset>(path, DecodedAudio{1, 100, std::vector<float>(10, 0.f)});
    }
    return nullptr;
  };
}

TEST(InstantiateTest, BuildsObjectsComponentsAndProperties) {
  testing::LogCapture log;
  UiScene ui;
  std::vector<std::string> asked;
  // The three options are the parent (null for a top-level object), whether to keep the world
  // position, and the resolver.
  const auto result = Instantiate(ui.Scene(), kDialog, {nullptr, false, Resolver(&asked)});
  ASSERT_TRUE(result) << result.error;
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
  SceneObject* root = result.root;
  EXPECT_EQ(root->Name(), "UIDownloadTip");
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_EQ(root->GetComponent<UiSurface>()->SortOrder(), 1000);

  SceneObject* bgRoot = root->FindChild("BgRoot");
  ASSERT_NE(bgRoot, nullptr);
  EXPECT_EQ(bgRoot->GetComponent<LayoutRect>()->SizeDelta(), (Vec2{600, 400}));
  // The zero in z is kept as written and not replaced by 1.
  EXPECT_EQ(bgRoot->GetComponent<LayoutRect>()->LocalScale(), (Vec3{0.5, 0.5, 0}));
  EXPECT_EQ(bgRoot->GetComponent<AnimationPlayer>()->StateLength("open"), 0.5);

  auto* bg = root->FindChild("BgRoot/Bg")->GetComponent<PictureWidget>();
  EXPECT_EQ(bg->SpriteName(), "Hall/UI/bg.png");
  EXPECT_EQ(bg->GetColour().r, 1);
  // The last two digits of "#FF000080" are the alpha: hex 80 is 128, so 128 / 255, about 0.502.
  // The first two, FF, give red as exactly 1.
  EXPECT_NEAR(bg->GetColour().a, 128 / 255.0, 1e-12);
  auto* button = root->FindChild("BgRoot/Bg/GoBtn")->GetComponent<ButtonWidget>();
  EXPECT_EQ(button->Transition(), ButtonTransition::Scale);
  EXPECT_EQ(button->PressedScale(), 0.8);
  auto* text = root->FindChild("BgRoot/Bg/GoBtn/Text")->GetComponent<TextWidget>();
  EXPECT_EQ(text->Text(), "UPDATE");
  EXPECT_EQ(text->FontSize(), 30);
  EXPECT_FALSE(root->FindChild("BgRoot/Bg/Panel2")->ActiveSelf());
  EXPECT_TRUE(root->FindChild("BgRoot/Bg/Panel1")->ActiveSelf());

  // One material for both users of "Shine", with its texture resolved once.
  auto shine = root->FindChild("BgRoot/Bg/Panel1")->GetComponent<PictureWidget>()->Material();
  // Compares pointers: the picture and the text must hold the same material object, not two equal
  // ones.
  EXPECT_EQ(shine, text->Material());
  EXPECT_EQ(shine->Shader(), "UI/Shine");
  EXPECT_EQ(shine->RenderQueue(), 3100);
  EXPECT_EQ(shine->TextureOffset("_DetailTex"), (Vec2{0.25, 0}));
  EXPECT_EQ(shine->Texture("_DetailTex")->Name(), "Hall/UI/shine.png");
  // Two widgets use the material, but its texture must be asked for once. A count of 2 would mean
  // the material was built for each user.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "Hall/UI/shine.png"), 1);

  // A reference to an object below the root, set after the whole tree exists.
  auto* slider = root->FindChild("BgRoot/Bg/Bar")->GetComponent<SliderWidget>();
  EXPECT_EQ(slider->Value(), 0.75f);
  EXPECT_EQ(slider->FillRect(), root->FindChild("BgRoot/Bg/Bar/Fill")->GetComponent<LayoutRect>());
  // The prefab gives Fill an anchorMax of [0, 1]. The x of 0.75 is the slider's value, so the
  // slider has applied it to the rectangle once the reference was set.
  EXPECT_EQ(slider->FillRect()->AnchorMax().x, 0.75);

  auto* sound = root->FindChild("Click")->GetComponent<SoundSource>();
  EXPECT_TRUE(sound->Loop());
  EXPECT_NEAR(sound->Clip()->LengthSeconds(), 0.1, 1e-12);
  EXPECT_EQ(log.Count(LogType::Warning), 0u);
}

TEST(InstantiateTest, ContentProblemsAreWarningsAndTheRestIsBuilt) {
  testing::LogCapture log;
  UiScene ui;
  // Nearly every entry has its own fault, mixed with valid properties on the same components, so
  // the test shows that a fault costs only the property, component or child it is in.
  const json tree = json::parse(R"({
    "name": "Broken",
    "components": [{"type": "LayoutRect", "sizeDelta": "wide", "pivot": [0, 0]},
                   {"type": "LayoutRect"},
                   {"type": "NoSuchWidget"},
                   {"kind": "PictureWidget"},
                   {"type": "PictureWidget", "sprite": "Hall/UI/missing.bmp", "blocksPointer": 1},
                   {"type": "SliderWidget", "fill": "Nowhere", "value": 0.5},
                   {"type": "ButtonWidget", "transition": "wobble"},
                   {"type": "TextWidget", "fontSize": 2.5, "material": "NoTable"}],
    "children": [{"name": "Child", "active": "yes"}, 7]
  })");
  const auto result = Instantiate(ui.Scene(), tree, {nullptr, false, Resolver()});
  ASSERT_TRUE(result);
  // The list is compared whole, so its order matters too. Within a component it is not the order
  // of the text: blocksPointer comes before sprite and material before fontSize. The fill
  // reference comes after the other properties of its object. The entry with "kind" has no "type",
  // which is read as an empty type name.
  EXPECT_EQ(result.warnings, (std::vector<std::string>{
                                 "Broken: a child is not an object",
                                 "Broken LayoutRect.sizeDelta: value of the wrong form",
                                 "Broken: a second placement (LayoutRect) is left out",
                                 "Broken: unknown component type 'NoSuchWidget'",
                                 "Broken: unknown component type ''",
                                 "Broken PictureWidget.blocksPointer: value of the wrong form",
                                 "Broken PictureWidget.sprite: no asset 'Hall/UI/missing.bmp'",
                                 "Broken ButtonWidget.transition: not one of the known names",
                                 "Broken TextWidget.material: no material 'NoTable'",
                                 "Broken TextWidget.fontSize: value of the wrong form",
                                 "Broken SliderWidget.fill: no object 'Nowhere'",
                                 "Broken/Child: 'active' is not true or false",
                             }));
  // Each warning must also reach the log, once, under the name of the tree.
  EXPECT_EQ(log.Count(LogType::Warning, "instantiating 'Broken'"), result.warnings.size());
  // What was well formed is there.
  EXPECT_EQ(result.root->GetComponent<LayoutRect>()->Pivot(), (Vec2{0, 0}));
  // The value is applied although the fill reference of the same slider could not be resolved.
  EXPECT_EQ(result.root->GetComponent<SliderWidget>()->Value(), 0.5f);
  EXPECT_EQ(result.root->GetComponents<LayoutRect>().size(), 1u);
  ASSERT_NE(result.root->FindChild("Child"), nullptr);
  // An 'active' of the wrong form leaves the child at the default, which is active.
  EXPECT_TRUE(result.root->FindChild("Child")->ActiveSelf());
}

TEST(InstantiateTest, RefusedTreesCreateNothing) {
  testing::LogCapture log;
  UiScene ui;
  json deep = {{"name", "Leaf"}};
  // The leaf is one level and each pass wraps it in another, so the result is kMaxPrefabDepth + 1
  // levels deep, one more than allowed. json::array makes the children a list explicitly, since
  // bare braces around a single json value can be read as a copy.
  for (int i = 0; i < kMaxPrefabDepth; ++i) deep = {{"name", "Level"}, {"children", json::array({deep})}};
  const size_t before = ui.Scene().ObjectCount();
  // The first two trees are not objects. The third is well formed at every level and fails only by
  // its depth.
  for (const json& tree : {json::array({1, 2}), json("text"), deep}) {
    const auto result = Instantiate(ui.Scene(), tree, {});
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error.empty());
  }
  // An unchanged count shows that even the deep tree leaves none of its upper levels behind.
  EXPECT_EQ(ui.Scene().ObjectCount(), before);
  EXPECT_EQ(log.Count(LogType::Error, "instantiation failed"), 3u);

  PrefabAsset prefab("UI.prefab", "{}", json::object());
  // A destroyed asset is refused although its C++ object is still in scope here.
  prefab.Destroy();
  EXPECT_FALSE(Instantiate(ui.Scene(), prefab, {}));
  EXPECT_EQ(ui.Scene().ObjectCount(), before);
}

TEST(InstantiateTest, KeepsOrResetsTheWorldPosition) {
  const json tree = json::parse(R"({"name": "Box", "components": [
      {"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "anchoredPosition": [300, 200], "sizeDelta": [50, 50]}]})");
  // Each pass gets its own scene, so the first copy cannot influence the second.
  for (bool keep : {true, false}) {
    UiScene ui;
    LayoutRect* layer = ui.ScreenRect("Layer", {100, 100}, {500, 500});
    // The parent must have both an offset and a scale; with a parent at the origin and scale 1,
    // keeping and resetting would give the same result.
    layer->SetLocalScale({2, 2, 1});
    const auto result = Instantiate(ui.Scene(), tree, {&layer->Object(), keep, nullptr});
    ASSERT_TRUE(result);
    EXPECT_EQ(result.root->Parent(), &layer->Object());
    auto* rect = result.root->GetComponent<LayoutRect>();
    // The tree sets the pivot to (0, 0), so this corner coincides with the rectangle's position
    // and the size of 50 does not enter the sums.
    const Vec3 corner = rect->WorldCorners()[0];
    if (keep) {
      // Stored as a top-level rectangle: its place in the world is (300, 200), scale 1.
      EXPECT_NEAR(corner.x, 300, 1e-9);
      EXPECT_NEAR(corner.y, 200, 1e-9);
      // The parent scales by 2, so a world scale of 1 needs a local scale of 1 / 2.
      EXPECT_NEAR(rect->LocalScale().x, 0.5, 1e-12);
    } else {
      EXPECT_EQ(rect->AnchoredPosition(), (Vec2{300, 200}));
      // The stored position is now read inside the parent, whose scale of 2 applies to it: 100 + 2
      // * 300 = 700 in x and 100 + 2 * 200 = 500 in y.
      EXPECT_NEAR(corner.x, 100 + 600, 1e-9);
      EXPECT_NEAR(corner.y, 100 + 400, 1e-9);
    }
  }
}

// Notes what it finds when it is created.
struct Probe : Component {
  // Static, so the notes can be read without reaching the probe, but they also carry over between
  // tests; a test that reads them has to clear them first.
  static inline std::vector<std::string> seen;
  int level = 0;
  // Writes one line about the moment of creation. Something absent shows as scale -1, "none" or
  // "no" rather than failing, so a wrong order of construction appears as a readable difference in
  // the text.
  void OnCreate() override {
    auto* placement = Object().GetComponent<Placement>();
    auto* button = Object().GetComponent<ButtonWidget>();
    seen.push_back(Object().Name() + " scale " + std::to_string(placement ? placement->LocalScale().x : -1) +
                   " button " + (button ? std::to_string(button->PressedScale()) : "none") + " child " +
                   (Object().FindChild("Child") && Object().FindChild("Child")->GetComponent<Placement>() ? "placed" : "no"));
  }
};

TEST(InstantiateTest, OnCreateSeesPlacementsEarlierComponentsAndChildren) {
  UiScene ui;
  // A registry of its own, filled with the platform types, so that Probe can be added without
  // changing the global one.
  ComponentRegistry registry;
  RegisterPlatformComponentTypes(registry);
  ComponentType<Probe> probe("Probe");
  // A property is a name with a getter and a setter.
  probe.Property<int>("level", [](const Probe& p) { return p.level; }, [](Probe& p, int v) { p.level = v; });
  ASSERT_TRUE(registry.Add(std::move(probe)));
  // The placement is listed last, the probe before the button: the placement still comes first.
  const json tree = json::parse(R"({"name": "Root", "components": [
      {"type": "ButtonWidget", "pressedScale": 0.7}, {"type": "Probe", "level": 3},
      {"type": "Placement", "scale": [4, 4, 4]}],
      "children": [{"name": "Child", "components": [{"type": "Placement"}]}]})");
  Probe::seen.clear();
  InstantiateOptions options;
  options.registry = &registry;
  const auto result = Instantiate(ui.Scene(), tree, options);
  ASSERT_TRUE(result);
  // A single entry means OnCreate ran once. The button's 0.7 shows that an earlier component
  // already has its properties and not just its default values; std::to_string writes six
  // decimals, hence 4.000000.
  EXPECT_EQ(Probe::seen, (std::vector<std::string>{"Root scale 4.000000 button 0.700000 child placed"}));
  EXPECT_EQ(result.root->GetComponent<Probe>()->level, 3);
  EXPECT_EQ(ComponentRegistry::Global().Find("Probe"), nullptr) << "registered only where asked";
}

TEST(InstantiateTest, RegistryRefusesConflictingNames) {
  testing::LogCapture log;
  ComponentRegistry registry;
  EXPECT_TRUE(registry.Add(ComponentType<Probe>("Probe")));
  EXPECT_TRUE(registry.Add(ComponentType<Probe>("Probe"))) << "the same type again replaces it";
  // The name already belongs to another type.
  EXPECT_FALSE(registry.Add(ComponentType<SliderWidget>("Probe")));
  // The type already has another name. Names and types therefore pair one to one, and a name can
  // be found from a live component as well as the other way round.
  EXPECT_FALSE(registry.Add(ComponentType<Probe>("Other")));
  // The refused additions must leave the registry as it was.
  EXPECT_EQ(registry.Names(), (std::vector<std::string>{"Probe"}));
  EXPECT_EQ(log.Count(LogType::Error, "conflicts"), 2u);
}

TEST(InstantiateTest, ClonesShareAssetsAndMaterialsAndKeepOutsideReferences) {
  testing::LogCapture log;
  UiScene ui;
  const auto made = Instantiate(ui.Scene(), kDialog, {nullptr, false, Resolver()});
  ASSERT_TRUE(made);
  SceneObject* original = made.root->FindChild("BgRoot/Bg");
  // A scroll view inside the tree pointing at a rectangle outside it; an unregistered component.
  LayoutRect* outside = ui.Rect("Outside");
  auto* scroll = original->AddComponent<ScrollWidget>();
  scroll->SetContent(outside);
  // Probe is not in the global registry, and the Clone calls below pass no registry of their own,
  // so this component cannot be copied and causes the one expected warning.
  original->AddComponent<Probe>();
  auto* drawable = original->AddComponent<Drawable>();
  drawable->SetSharedMaterials({std::make_shared<DrawMaterial>("Plain")});
  // A position other than the default, so that the check without keeping the world position proves
  // it was copied.
  original->GetComponent<LayoutRect>()->SetAnchoredPosition({40, 30});

  LayoutRect* target = ui.ScreenRect("Target", {500, 500}, {100, 100});
  // Both passes copy the same original, so the second also shows that cloning left it intact.
  for (bool keep : {false, true}) {
    // No resolver is needed: the copy takes over the asset pointers of the live components instead
    // of looking up paths again.
    const auto copy = Clone(*original, {&target->Object(), keep, nullptr});
    ASSERT_TRUE(copy) << copy.error;
    EXPECT_EQ(copy.warnings, (std::vector<std::string>{"'Bg' has a component of an unregistered type; it is left out"}));
    SceneObject* root = copy.root;
    EXPECT_EQ(root->Parent(), &target->Object());
    EXPECT_EQ(root->GetComponent<PictureWidget>()->Sprite(), original->GetComponent<PictureWidget>()->Sprite());
    EXPECT_EQ(root->FindChild("Panel1")->GetComponent<PictureWidget>()->Material(),
              original->FindChild("Panel1")->GetComponent<PictureWidget>()->Material());
    EXPECT_EQ(root->GetComponent<Drawable>()->SharedMaterial(), drawable->SharedMaterial());
    EXPECT_EQ(root->GetComponent<Probe>(), nullptr);
    // The target lies outside the cloned tree, so the copy refers to the same rectangle, unlike
    // the slider's fill below, which has a counterpart in the copy.
    EXPECT_EQ(root->GetComponent<ScrollWidget>()->Content(), outside);
    EXPECT_FALSE(root->FindChild("Panel2")->ActiveSelf());
    // Paths start below 'Bg', the root of the copy, so this is "Bar" and not "BgRoot/Bg/Bar".
    auto* slider = root->FindChild("Bar")->GetComponent<SliderWidget>();
    EXPECT_EQ(slider->FillRect(), root->FindChild("Bar/Fill")->GetComponent<LayoutRect>()) << "points into the copy";
    const Vec3 copyCorner = root->GetComponent<LayoutRect>()->WorldCorners()[0];
    const Vec3 originalCorner = original->GetComponent<LayoutRect>()->WorldCorners()[0];
    if (keep) {
      // Original and copy hang below different parents, so equal corners mean that the local
      // placement was recomputed for the new one.
      EXPECT_NEAR(copyCorner.x, originalCorner.x, 1e-9);
      EXPECT_NEAR(copyCorner.y, originalCorner.y, 1e-9);
    } else {
      EXPECT_EQ(root->GetComponent<LayoutRect>()->AnchoredPosition(), (Vec2{40, 30}));
    }
  }
  ui.engine.Destroy(original);
  // No frame has run since Destroy, so the reference can still be formed; the clone must be
  // refused because the object is marked as destroyed.
  EXPECT_FALSE(Clone(*original, {}));
}

}  // namespace
}  // namespace quill::platform
