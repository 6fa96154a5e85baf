/*
 * Describes the widgets' component types to a ComponentRegistry, so that prefabs can carry them
 * and set their properties. Small templates turn a member pointer into a getter or setter lambda,
 * and a macro names the property after the field. Each helper builds ComponentType values for one
 * group of widgets and moves them into the registry once their properties are complete. One entry
 * point fills a given registry; the other fills the global one on its first call and does nothing
 * later.
 */
#include "ui/UiComponentTypes.h"

#include "platform/prefab/ComponentRegistry.h"
#include "ui/ButtonScaler.h"
#include "ui/CustomButton.h"
#include "ui/DragObjManager.h"
#include "ui/DragUICreatObj.h"
#include "ui/GetRenders.h"
#include "ui/SetShaderLayer.h"
#include "ui/TableView.h"
#include "ui/TextGradientColor.h"
#include "ui/UIDepth.h"
#include "ui/UIDepth_New.h"
#include "ui/UIGuideEventPenetrate.h"
#include "ui/UIRoot.h"
#include "ui/UVScroller2.h"

namespace quill {

using platform::ComponentType;
using platform::LayoutRect;
using platform::SceneObject;

namespace {

// A field held as a Ref<T>, read and written as a T*.
template <class C, class T>
auto RefGet(platform::Ref<T> C::*field) {
  // The lambda holds the member pointer and no object, so one getter serves every instance of C.
  return [field](const C& c) { return (c.*field).Get(); };
}
template <class C, class T>
auto RefSet(platform::Ref<T> C::*field) {
  return [field](C& c, T* value) { c.*field = value; };
}
template <class C, class V>
auto FieldGet(V C::*field) {
  // Returns a copy, because the lambda's return type is deduced by value. For a shared_ptr field
  // the caller gets a further owner.
  return [field](const C& c) { return c.*field; };
}
template <class C, class V>
auto FieldSet(V C::*field) {
  return [field](C& c, V value) { c.*field = value; };
}
// #name makes the property's text from the field's identifier, so renaming a field also renames
// the property that prefabs refer to. It expands to a member call and must follow a dot, as in
// item.QUILL_FIELD(...).
#define QUILL_FIELD(Class, Type, name) Property<Type>(#name, FieldGet(&Class::name), FieldSet(&Class::name))

void AddTableView(platform::ComponentRegistry& registry) {
  ComponentType<TableViewItem> item("TableViewItem");
  item.QUILL_FIELD(TableViewItem, int, index);
  // The description is moved away here, so its properties must be complete before this line.
  registry.Add(std::move(item));

  ComponentType<TableView> table("TableView");
  // arrangement is an enum and goes through Choice, which pairs texts with values: "Vertical"
  // stands for Arrangement::Vertical. A new enumerator needs an entry here before it can be named.
  table
      .Choice<Arrangement>("arrangement", FieldGet(&TableView::arrangement), FieldSet(&TableView::arrangement),
                           {{"Horizontal", Arrangement::Horizontal}, {"Vertical", Arrangement::Vertical}})
      .QUILL_FIELD(TableView, int, maxPerLine)
      .QUILL_FIELD(TableView, float, cellWidthSpace)
      .QUILL_FIELD(TableView, float, cellHeightSpace)
      .QUILL_FIELD(TableView, int, viewCount)
      .QUILL_FIELD(TableView, int, onceCreateLine)
      .QUILL_FIELD(TableView, int, extraViewCount)
      .QUILL_FIELD(TableView, int, marginLeft)
      .QUILL_FIELD(TableView, int, marginTop)
      .Property<LayoutRect*>("content", RefGet(&TableView::content), RefSet(&TableView::content))
      .Property<SceneObject*>("itemPrefab", RefGet(&TableView::itemPrefab), RefSet(&TableView::itemPrefab))
      .QUILL_FIELD(TableView, bool, itemFadeAnim)
      .QUILL_FIELD(TableView, bool, itemScaleAnim)
      .QUILL_FIELD(TableView, float, fromScale)
      .QUILL_FIELD(TableView, bool, itemMoveAnim)
      .QUILL_FIELD(TableView, platform::Vec3, moveOffset)
      .QUILL_FIELD(TableView, float, itemCreateDelay);
  registry.Add(std::move(table));
}

void AddButtons(platform::ComponentRegistry& registry) {
  ComponentType<CustomButton> custom("CustomButton");
  // Uses the button's own accessors, so setting the property runs SetInteractable and whatever it
  // does besides storing the value.
  custom.Property<bool>("interactable", &CustomButton::InteractableSelf, &CustomButton::SetInteractable)
      .QUILL_FIELD(CustomButton, float, longPressTime);
  registry.Add(std::move(custom));
  // Registered without properties of its own: a prefab can carry it, but there is nothing here to
  // configure.
  registry.Add(ComponentType<ButtonScaler>("ButtonScaler"));
}

void AddDrag(platform::ComponentRegistry& registry) {
  ComponentType<DragObjManager> drag("DragObjManager");
  // All five go through member functions instead of FieldGet and FieldSet, so the setters also run
  // when a property is set.
  drag.Property<LayoutRect*>("content", &DragObjManager::Content, &DragObjManager::SetContent)
      .Property<LayoutRect*>("viewport", &DragObjManager::Viewport, &DragObjManager::SetViewport)
      .Property<bool>("horizontal", &DragObjManager::Horizontal, &DragObjManager::SetHorizontal)
      .Property<bool>("vertical", &DragObjManager::Vertical, &DragObjManager::SetVertical)
      .Property<bool>("inertia", &DragObjManager::Inertia, &DragObjManager::SetInertia);
  registry.Add(std::move(drag));

  ComponentType<DragUICreatObj> carrier("DragUICreatObj");
  carrier.Property<SceneObject*>("DragObj", RefGet(&DragUICreatObj::DragObj), RefSet(&DragUICreatObj::DragObj));
  registry.Add(std::move(carrier));

  ComponentType<UIGuideEventPenetrate> guide("UIGuideEventPenetrate");
  guide.Property<LayoutRect*>("trans", RefGet(&UIGuideEventPenetrate::trans), RefSet(&UIGuideEventPenetrate::trans))
      .QUILL_FIELD(UIGuideEventPenetrate, bool, isResCast);
  registry.Add(std::move(guide));
}

// T needs only the fields order, isUI and isDialog; the two depth classes need no common base. The
// type of depth depends on T, so the compiler needs ".template" to read the "<" as template
// arguments. QUILL_FIELD lacks that keyword, which is why the properties are written out.
template <class T>
void AddDepth(platform::ComponentRegistry& registry, const char* name) {
  ComponentType<T> depth(name);
  depth.template Property<int>("order", FieldGet(&T::order), FieldSet(&T::order))
      .template Property<bool>("isUI", FieldGet(&T::isUI), FieldSet(&T::isUI))
      .template Property<bool>("isDialog", FieldGet(&T::isDialog), FieldSet(&T::isDialog));
  registry.Add(std::move(depth));
}

void AddLayering(platform::ComponentRegistry& registry) {
  AddDepth<UIDepth>(registry, "UIDepth");
  AddDepth<UIDepth_New>(registry, "UIDepth_New");
  using Material = std::shared_ptr<platform::DrawMaterial>;
  ComponentType<UIRoot> root("UIRoot");
  root.QUILL_FIELD(UIRoot, Material, exposureMaterial)
      .QUILL_FIELD(UIRoot, Material, defaultMaterial)
      .QUILL_FIELD(UIRoot, Material, grayMaterial);
  registry.Add(std::move(root));
  ComponentType<SetShaderLayer> layer("SetShaderLayer");
  layer.QUILL_FIELD(SetShaderLayer, int, rendererQOffset).QUILL_FIELD(SetShaderLayer, bool, runOnlyOnce);
  registry.Add(std::move(layer));
}

void AddEffects(platform::ComponentRegistry& registry) {
  ComponentType<TextGradientColor> gradient("TextGradientColor");
  gradient.QUILL_FIELD(TextGradientColor, platform::Vec2, speed);
  registry.Add(std::move(gradient));
  ComponentType<UVScroller2> scroller("UVScroller2");
  // The running offsets and the material are no properties, so they start from the class defaults:
  // offsets of 0 and no material.
  scroller.QUILL_FIELD(UVScroller2, int, targetMaterialSlot)
      .QUILL_FIELD(UVScroller2, float, speedX)
      .QUILL_FIELD(UVScroller2, float, speedY)
      .QUILL_FIELD(UVScroller2, float, speedX2)
      .QUILL_FIELD(UVScroller2, float, speedY2);
  registry.Add(std::move(scroller));
  registry.Add(ComponentType<GetRenders>("GetRenders"));
}

#undef QUILL_FIELD

}  // namespace

// Keeps no record of earlier calls: a second call hands the same registry every type again.
// EnsureUiComponentTypes guards the global registry against that.
void RegisterUiComponentTypes(platform::ComponentRegistry& registry) {
  AddTableView(registry);
  AddButtons(registry);
  AddDrag(registry);
  AddLayering(registry);
  AddEffects(registry);
}

void EnsureUiComponentTypes() {
  // The initialiser of a function-local static runs on the first call only; the lambda returns
  // true just to give it a value.
  static const bool registered = [] {
    RegisterUiComponentTypes(platform::ComponentRegistry::Global());
    return true;
  }();
  (void)registered;
}

}  // namespace quill
