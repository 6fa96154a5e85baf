/*
 * Describes the UI components to the component registry, so that a component type and its
 * properties can be reached by name. The Add functions each build ComponentType descriptions from
 * getters and setters and move them into the registry. RegisterUiComponentTypes runs them all for
 * a given registry, and EnsureUiComponentTypes does so once for the global one. The Lua faces are
 * separate, so a member wanted in both places has to be listed in both.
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
  // The member pointer is captured by value, so the getter stays valid after this function has
  // returned.
  return [field](const C& c) { return (c.*field).Get(); };
}
template <class C, class T>
auto RefSet(platform::Ref<T> C::*field) {
  // Assigns the raw pointer to the Ref member; the component gets no call that tells it of the
  // change.
  return [field](C& c, T* value) { c.*field = value; };
}
template <class C, class V>
auto FieldGet(V C::*field) {
  // Returns a copy of the member, so a caller that changes the result does not change the
  // component.
  return [field](const C& c) { return c.*field; };
}
template <class C, class V>
auto FieldSet(V C::*field) {
  // Plain assignment with no range check or notification. A property that needs either goes
  // through the component's own setter instead, as interactable does below.
  return [field](C& c, V value) { c.*field = value; };
}
// The registered name is the C++ member's name turned into a string, so renaming a member also
// renames its property for whoever looks it up. The macro starts at Property, without a dot, so
// that it can follow an object or a chain.
#define QUILL_FIELD(Class, Type, name) Property<Type>(#name, FieldGet(&Class::name), FieldSet(&Class::name))

void AddTableView(platform::ComponentRegistry& registry) {
  // The item mark is a component in its own right, so it gets its own entry beside the table's.
  ComponentType<TableViewItem> item("TableViewItem");
  item.About("a row of a TableView; the table sets its index");
  item.QUILL_FIELD(TableViewItem, int, index)
      .Describe("the row's data index");
  registry.Add(std::move(item));

  ComponentType<TableView> table("TableView");
  table.About("a recycling list or grid: only the rows in view exist, filled by the script's callback");
  // Each Describe belongs to the property just before it, so the two must move together. The
  // arrangement is a Choice because its values are known by name, and the names match those given
  // to Lua. The Ref members content and itemPrefab use RefGet and RefSet, so the registry deals in
  // plain pointers.
  table
      .Choice<Arrangement>("arrangement", FieldGet(&TableView::arrangement), FieldSet(&TableView::arrangement),
                           {{"Horizontal", Arrangement::Horizontal}, {"Vertical", Arrangement::Vertical}})
      .Describe("the direction the rows run in")
      .QUILL_FIELD(TableView, int, maxPerLine)
      .Describe("cells per line (1 for a plain list)")
      .QUILL_FIELD(TableView, float, cellWidthSpace)
      .Describe("the gap between cells across a horizontal list, in pixels")
      .QUILL_FIELD(TableView, float, cellHeightSpace)
      .Describe("the gap between lines of a vertical list, in pixels")
      .QUILL_FIELD(TableView, int, viewCount)
      .Describe("lines in view (worked out from the viewport and the cell size when the table is set up)")
      .QUILL_FIELD(TableView, int, onceCreateLine)
      .Describe("lines created per frame while filling")
      .QUILL_FIELD(TableView, int, extraViewCount)
      .Describe("extra lines of room at the end of the content")
      .QUILL_FIELD(TableView, int, marginLeft)
      .Describe("left margin, in pixels")
      .QUILL_FIELD(TableView, int, marginTop)
      .Describe("top margin, in pixels")
      .Property<LayoutRect*>("content", RefGet(&TableView::content), RefSet(&TableView::content))
      .Describe("the rectangle the rows are placed in (the scroll view's content)")
      .Property<SceneObject*>("itemPrefab", RefGet(&TableView::itemPrefab), RefSet(&TableView::itemPrefab))
      .Describe("the template each row is cloned from (cells are its size)")
      .QUILL_FIELD(TableView, bool, itemFadeAnim)
      .Describe("new rows fade in")
      .QUILL_FIELD(TableView, bool, itemScaleAnim)
      .Describe("new rows scale up from fromScale")
      .QUILL_FIELD(TableView, float, fromScale)
      .Describe("the scale new rows start at")
      .QUILL_FIELD(TableView, bool, itemMoveAnim)
      .Describe("new rows slide in by moveOffset")
      .QUILL_FIELD(TableView, platform::Vec3, moveOffset)
      .Describe("the offset new rows slide in from")
      .QUILL_FIELD(TableView, float, itemCreateDelay)
      .Describe("seconds between rows created with animations");
  // The description is moved into the registry, so table must not be used after this.
  registry.Add(std::move(table));
}

void AddButtons(platform::ComponentRegistry& registry) {
  ComponentType<CustomButton> custom("CustomButton");
  custom.About("a button with click, press and long-press events");
  // Uses the button's own accessors, so a write runs SetInteractable, while longPressTime is
  // stored directly.
  custom.Property<bool>("interactable", &CustomButton::InteractableSelf, &CustomButton::SetInteractable)
      .Describe("whether it takes presses")
      .QUILL_FIELD(CustomButton, float, longPressTime)
      .Describe("seconds a press lasts to count as long");
  registry.Add(std::move(custom));
  // Registered with a name and no properties, which is enough for the type to be known to the
  // registry.
  registry.Add(ComponentType<ButtonScaler>("ButtonScaler"));
}

void AddDrag(platform::ComponentRegistry& registry) {
  ComponentType<DragObjManager> drag("DragObjManager");
  drag.About("a scroll view whose items can be dragged out");
  // These settings are reached through the component's methods rather than member pointers, so its
  // setters run on each write.
  drag.Property<LayoutRect*>("content", &DragObjManager::Content, &DragObjManager::SetContent)
      .Property<LayoutRect*>("viewport", &DragObjManager::Viewport, &DragObjManager::SetViewport)
      .Property<bool>("horizontal", &DragObjManager::Horizontal, &DragObjManager::SetHorizontal)
      .Property<bool>("vertical", &DragObjManager::Vertical, &DragObjManager::SetVertical)
      .Property<bool>("inertia", &DragObjManager::Inertia, &DragObjManager::SetInertia);
  registry.Add(std::move(drag));

  ComponentType<DragUICreatObj> carrier("DragUICreatObj");
  carrier.About("an item that makes a dragged copy of DragObj");
  carrier.Property<SceneObject*>("DragObj", RefGet(&DragUICreatObj::DragObj), RefSet(&DragUICreatObj::DragObj));
  registry.Add(std::move(carrier));

  ComponentType<UIGuideEventPenetrate> guide("UIGuideEventPenetrate");
  guide.About("a tutorial overlay that lets presses through only over one rectangle");
  guide.Property<LayoutRect*>("trans", RefGet(&UIGuideEventPenetrate::trans), RefSet(&UIGuideEventPenetrate::trans))
      .QUILL_FIELD(UIGuideEventPenetrate, bool, isResCast);
  registry.Add(std::move(guide));
}

// Shared by the two depth components, which inherit these members. The type of &T::order names the
// base class that declares it, so FieldGet deduces that base as C, and the accessor still accepts
// a T by reference.
template <class T>
void AddDepth(platform::ComponentRegistry& registry, const char* name) {
  ComponentType<T> depth(name);
  depth.About("orders its object's drawing among UI layers");
  // The template keyword is needed because the type of depth depends on T; without it the compiler
  // would read the < as less-than. Writing order here only stores the number: it does not go
  // through UIDepth_New::SetOrder, which also applies it.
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
  root.About("the UI root: the materials screens share");
  // The members are shared pointers, so after a write the component is one of the owners of the
  // material.
  root.QUILL_FIELD(UIRoot, Material, exposureMaterial)
      .QUILL_FIELD(UIRoot, Material, defaultMaterial)
      .QUILL_FIELD(UIRoot, Material, grayMaterial);
  registry.Add(std::move(root));
  ComponentType<SetShaderLayer> layer("SetShaderLayer");
  layer.About("shifts the drawing queue of its object's materials");
  // Only the two settings are listed; hasRun and the collected materials are running state and are
  // reached from Lua.
  layer.QUILL_FIELD(SetShaderLayer, int, rendererQOffset).QUILL_FIELD(SetShaderLayer, bool, runOnlyOnce);
  registry.Add(std::move(layer));
}

void AddEffects(platform::ComponentRegistry& registry) {
  ComponentType<TextGradientColor> gradient("TextGradientColor");
  gradient.About("a moving colour gradient over a text");
  // Only the speed is a property; the running offset vec2 is left to Lua.
  gradient.QUILL_FIELD(TextGradientColor, platform::Vec2, speed);
  registry.Add(std::move(gradient));
  ComponentType<UVScroller2> scroller("UVScroller2");
  scroller.About("scrolls a material's texture coordinates");
  // The slot and the four speeds are listed, while the running offsets and the material are not.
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

// Adds the whole set on each call, with no check for types already there. Code that wants the
// global registry filled should call EnsureUiComponentTypes instead.
void RegisterUiComponentTypes(platform::ComponentRegistry& registry) {
  AddTableView(registry);
  AddButtons(registry);
  AddDrag(registry);
  AddLayering(registry);
  AddEffects(registry);
}

void EnsureUiComponentTypes() {
  // A local static is initialised once, even if several threads arrive together, so later calls do
  // nothing. If registration throws, the static stays uninitialised and the next call starts again
  // from the first type, with those added before the exception already handed to the registry.
  static const bool registered = [] {
    RegisterUiComponentTypes(platform::ComponentRegistry::Global());
    return true;
  }();
  (void)registered;
}

}  // namespace quill
