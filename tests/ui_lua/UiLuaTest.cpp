// The widgets and the screen geometry as scripts use them: every member called through Lua.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell_exports/ShellExports.h"
#include "platform/lua/Lua.h"
#include "platform/physics/Shapes.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/SliderWidget.h"
#include "support/LogCapture.h"
#include "ui/CustomButton.h"
#include "ui/DragObjManager.h"
#include "ui/TableViewFixture.h"
#include "ui/UIDepth.h"

namespace quill {
namespace {

namespace lua = platform::lua;
using platform::SceneObject;

// Calls the UI bindings from Lua and checks what they return or change. The fixture builds a table
// view scene, publishes its list, item and canvas as Lua globals, and gives the tests a pointer to
// tap with. A test runs a chunk that stores its results in globals, then reads them back in C++.
// One Lua state serves all chunks of a test, so a later chunk can use objects and flags set by an
// earlier one. Where a result depends on frames or taps, the test runs them between two chunks.
class UiLuaTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the scene `s` exists by the time `input` asks it
  // for its Scene().
  UiLuaTest() : state(lua::State::Create()), input(s.ui.Scene()) {
    RegisterShellExports(*state);
    Set("list", &s.table->Object());
    Set("item", s.item);
    Set("canvas", s.ui.canvas);
  }
  template <class V>
  void Set(const char* name, V value) {
    state->Globals().Set(std::string(name), value);
  }
  // Runs `code`; a failure fails the test with the script's message.
  void Run(const std::string& code) {
    // ASSERT leaves only this helper, not the test that called it. After a failed chunk the test
    // goes on, and its Global() calls report the values that were never set.
    lua::CallResult<void> ran = state->DoString(code);
    ASSERT_TRUE(ran.Ok()) << ran.Error().message;
  }
  template <class T>
  T Global(const char* name) {
    auto value = state->Globals().Get<T>(std::string(name));
    // A missing global, or one that does not convert to T, is recorded as a failure under its
    // name, and the caller gets T{}, such as 0 or an empty string.
    EXPECT_TRUE(value.has_value()) << name;
    return value.value_or(T{});
  }

  // Declared first and so destroyed last: the Lua state and the pointer input both go before the
  // scene they refer to.
  testing::TableViewScene s;
  std::unique_ptr<lua::State> state;
  platform::PointerInput input;
};

TEST_F(UiLuaTest, TableViewMembers) {
  // The scroll calls pass a duration of 0, and their callbacks have run by the end of the chunk,
  // since no frame runs before the results are read. `running` holds IsDone(), so true means
  // finished. The last call uses a dot and passes `t` itself, because pcall takes the function and
  // its arguments separately.
  Run(R"(
    t = list:GetComponent("TableView")
    t.arrangement = Arrangement.Vertical
    t.maxPerLine = 1
    t.onceCreateLine = 10
    fills = 0
    t:InitTableView(item, 1000, function(obj, index)
      fills = fills + 1
      obj:GetComponent("TextWidget").text = "row " .. index
    end)
    first = t:GetItem(0):GetComponent("TextWidget").text
    position = t:IndexOf(t:GetItem(3))
    exists, missing = t:IsExistDataByDataIndex(5), t:IsExistDataByDataIndex(6)
    x4 = t:GetLocalPositionByIndex(4).x
    y4 = t:GetLocalPositionByIndex(4).y
    viewItems, lineNum, line = t:GetViewItemCount(), t:GetLineNum(), t:GetCurScrollPerLineIndex()
    top = t:GetScrollPosition()
    t:ScrollToPosition(0)
    bottom = t:GetScrollPosition()
    t:ScrollToIndex(2000, 0, function(i) past = i end)
    t:ScrollToIndex(10, 0, function(i) scrolled = i end)
    t:ScrollToLineAdv(3, function() lined = true end, 0, 1, 0)
    t:ScrollToLineAdv(1, nil, 0, 1, 0)
    t:AddItem(0)
    t:DelItem(0)
    t:ReloadData()
    t:ReloadData(2)
    handle = t:SetUpdateRectItem(0)
    running = handle:IsDone()  -- nothing left to create
    t:UpdateCount()
    t:ReLoad(20)
    count = t.dataCount
    ok = pcall(t.ScrollToIndex, t, 1, 0, nil)
  )");
  EXPECT_EQ(Global<std::string>("first"), "row 0");
  EXPECT_EQ(Global<int>("position"), 3);
  // Index 5 exists and 6 does not, though the table has 1000 rows: the query covers the items
  // created so far, 0 to 5, which agrees with the six item objects counted below.
  EXPECT_TRUE(Global<bool>("exists"));
  EXPECT_FALSE(Global<bool>("missing"));
  EXPECT_EQ(Global<double>("x4"), -100);
  // Row 4 at -400 fits a step of 100 downwards per row, with row 0 at 0.
  EXPECT_EQ(Global<double>("y4"), -400);
  EXPECT_EQ(Global<int>("viewItems"), 5);
  EXPECT_EQ(Global<int>("lineNum"), 1);
  EXPECT_EQ(Global<int>("line"), 0);
  // The scroll position runs from 1 at the top to 0 at the bottom.
  EXPECT_EQ(Global<double>("top"), 1);
  EXPECT_EQ(Global<double>("bottom"), 0);
  // The callback gets the index that was asked for, 2000, even though it lies past the last of the
  // 1000 rows.
  EXPECT_EQ(Global<int>("past"), 2000);
  EXPECT_EQ(Global<int>("scrolled"), 10);
  EXPECT_TRUE(Global<bool>("lined"));
  EXPECT_TRUE(Global<bool>("running"));
  EXPECT_EQ(Global<int>("count"), 20);
  EXPECT_FALSE(Global<bool>("ok"));  // luaFunc is required
  // Lets the reload to 20 rows finish before the objects are counted.
  s.Settle();
  EXPECT_EQ(s.ItemObjects(), 6u);
  // More fills than item objects, because the reloads fill existing items again.
  EXPECT_GT(Global<int>("fills"), 6);
}

TEST_F(UiLuaTest, ALuaErrorInAFillReachesTheCallingScript) {
  // `failing` is still nil here, which Lua treats as false, so the first fills succeed.
  Run(R"(
    t = list:GetComponent("TableView")
    t:InitTableView(item, 10, function(obj, index)
      if failing then error("no row " .. index) end
    end)
  )");
  // The first items must be complete before the flag is set, so that the error can come only from
  // ReloadData inside pcall.
  s.Settle();
  Run(R"(
    failing = true
    ok, message = pcall(function() t:ReloadData(0) end)
  )");
  EXPECT_FALSE(Global<bool>("ok"));
  // Lua puts the script position in front of an error's text, so the test searches for the words
  // instead of comparing the whole message.
  EXPECT_NE(Global<std::string>("message").find("no row 0"), std::string::npos);
}

// A view that taps a point in its frame hook, as the window does with a player's click.
struct TapInFrame : platform::Component {
  // Not owned. It must be set before the first frame runs, since OnFrame uses it without a check.
  platform::PointerInput* input = nullptr;
  platform::Vec2 at;
  // Taps again on each frame while the component is enabled.
  void OnFrame() override { input->Tap(at); }
};

// A click handler that fails from the frame loop is one script error, reported by the script host;
// the frame loop adds no exception of its own. Called from a script, the error reaches that script.
TEST_F(UiLuaTest, AFailingClickHandlerIsReportedOnce) {
  int reported = 0;
  state->SetUncaughtErrorObserver([&](const lua::CallError& error) {
    ++reported;
    EXPECT_NE(error.message.find("handler broke"), std::string::npos) << error.message;
  });
  platform::LayoutRect* rect = s.ui.ScreenRect("Tap", {1500, 0}, {100, 100});
  rect->Object().AddComponent<platform::PictureWidget>();
  rect->Object().AddComponent<platform::ButtonWidget>();
  Set("tap", &rect->Object());
  // The count goes up before the error, so `calls` proves that the handler ran even though it
  // never finishes.
  Run(R"(
    b = tap:GetComponent("ButtonWidget")
    calls = 0
    b:AddClickAction(function() calls = calls + 1; error("handler broke") end)
  )");
  testing::LogCapture log;
  auto* view = s.ui.Scene().CreateObject("ScreenView")->AddComponent<TapInFrame>();
  view->input = &input;
  // The middle of the button: 1500 + 50 across and 0 + 50 up from its corner.
  view->at = {1550, 50};
  s.ui.engine.RunFrame();
  // Keeps any later frame from tapping the button a second time.
  view->SetEnabled(false);
  EXPECT_EQ(Global<int>("calls"), 1);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(log.Count(platform::LogType::Exception), 0u);

  Run("ok, message = pcall(function() b:Click() end)");
  EXPECT_FALSE(Global<bool>("ok"));
  EXPECT_NE(Global<std::string>("message").find("handler broke"), std::string::npos);
  // Still 1, because pcall caught the second error and so the observer for uncaught errors did not
  // see it.
  EXPECT_EQ(reported, 1);
}

TEST_F(UiLuaTest, ButtonsDragAndGuideMembers) {
  platform::LayoutRect* rect = s.ui.ScreenRect("Press", {1500, 0}, {100, 100});
  rect->Object().AddComponent<platform::PictureWidget>();
  rect->Object().AddComponent<CustomButton>();
  Set("press", &rect->Object());
  // `words` collects the callbacks in order, and both it and `b` stay global so that the chunk
  // after the tap can read them.
  Run(R"(
    words = {}
    b = press:GetComponent("CustomButton")
    b:SetClickCallback(function(word) words[#words + 1] = word end)
    b.longPressTime = 2
    scaler = press:AddComponent("ButtonScaler")
    scaled = scaler.pressedScale.x
  )");
  // No frame runs during the tap, so it ends well before the long press time of 2, and
  // `longPressTrigger` stays false.
  input.Tap({1550, 50});
  // `carrying` and `copyText` use `and` to yield a name only when the condition before it holds.
  // Otherwise they are false, which does not match the expected text.
  Run(R"(
    said = table.concat(words, ",")
    pressed = b.longPressTrigger
    drag = list:AddComponent("DragObjManager")
    is = DragObjManager.instance == drag
    drag:SetDragCallback(function(o) dropped = o.name end)
    drag:OutObjInformation(item)
    carrying = drag.isTouch and drag.touchObj.name
    guide = canvas:AddComponent("UIGuideEventPenetrate")
    guide.trans = list:GetComponent("LayoutRect")
    guide:SetClickCallback(function() holes = (holes or 0) + 1 end)
    inside = guide:IsRaycastLocationValid(Vec2.New(960, 540), nil)
    outside = guide:IsRaycastLocationValid(Vec2.New(10, 10), nil)
    copy = SceneObject.Instantiate(item, canvas)
    copyText = copy:GetComponent("TextWidget") ~= nil and copy.parent.name
  )");
  EXPECT_EQ(Global<std::string>("said"), "up_press,single_press");
  EXPECT_FALSE(Global<bool>("pressed"));
  // Compared as floats: 0.92f widened to a Lua number is about 0.92000002, not 0.92.
  EXPECT_FLOAT_EQ(Global<double>("scaled"), 0.92f);
  EXPECT_TRUE(Global<bool>("is"));
  EXPECT_EQ(Global<std::string>("carrying"), "Item");
  EXPECT_FALSE(Global<bool>("inside"));  // the hole lets the pointer through
  EXPECT_TRUE(Global<bool>("outside"));
  // Of the two points asked about, only the one inside the list's rectangle called the click
  // callback.
  EXPECT_EQ(Global<int>("holes"), 1);
  EXPECT_EQ(Global<std::string>("copyText"), "Canvas");
  // `dropped` is read only after this tap and a frame, which let the manager end the carry and
  // pass the item to the drag callback.
  input.Tap({10, 10});
  s.ui.engine.RunFrame();
  EXPECT_EQ(Global<std::string>("dropped"), "Item");
}

TEST_F(UiLuaTest, ASliderTakesItsValueFromAScriptWithinItsRange) {
  auto* slider = s.ui.ScreenRect("Bar", {0, 0}, {400, 30})->Object().AddComponent<platform::SliderWidget>();
  Set("bar", &slider->Object());
  Run(R"(
    local b = bar:GetComponent("SliderWidget")
    b.value = 0.25
    quarter = b.value
    b.value = 7
    clamped = b.value
    b.interactable = false
    locked = not b.interactable
  )");
  EXPECT_FLOAT_EQ(Global<double>("quarter"), 0.25);
  // The native value must equal what the script read back after writing 7, and the next check
  // keeps it at 1 or below, so an unclamped 7 fails.
  EXPECT_FLOAT_EQ(slider->Value(), Global<double>("clamped"));
  EXPECT_LE(slider->Value(), 1.0f);
  EXPECT_TRUE(Global<bool>("locked"));
}

TEST_F(UiLuaTest, LayeringAndEffectMembers) {
  Run(R"(
    d = canvas:AddComponent("UIDepth")
    d.isDialog = true
    d.isUI = true
    n = canvas:AddComponent("UIDepth_New")
    n.order = UIDepth_New.ORDER_CONTENT
    dialogFloor = UIDepth.baseDialogOrder + UIDepth.ORDER_MAX
    layer = list:AddComponent("SetShaderLayer")
    layer.rendererQOffset = 3100
    layer.runOnlyOnce = true
    uv = list:AddComponent("UVScroller2")
    uv.speedX = 1
    gradient = item:AddComponent("TextGradientColor")
    gradient.speed = Vec2.New(1, 0)
    detail = TextGradientColor._DetailProp
    list:AddComponent("GetRenders")
    root = canvas:AddComponent("UIRoot")
    noMaterial = root.grayMaterial == nil
  )");
  testing::LogCapture log;
  // `hasRun` and `timeWentX` change as frames pass, so both are read only after these two.
  s.ui.engine.RunFrames(2);
  // The dump is taken before SetOrder(250), so the new order cannot affect it.
  Run(R"(
    dump = UIDepth.Dump()
    n:SetOrder(250)
    order = n.order
    ran = layer.hasRun
    went = uv.timeWentX > 0
  )");
  EXPECT_EQ(Global<std::string>("dump"), "(1001,1001)");
  EXPECT_EQ(Global<int>("order"), 250);
  EXPECT_EQ(Global<int>("dialogFloor"), 11000);
  EXPECT_TRUE(Global<bool>("ran"));
  EXPECT_TRUE(Global<bool>("went"));
  EXPECT_EQ(Global<std::string>("detail"), "_DetailTex");
  EXPECT_TRUE(Global<bool>("noMaterial"));
  // Dump() is called on the class, not on an object, so what it shows is shared. With the canvas
  // gone and a frame run, it drops back to one entry.
  s.ui.engine.Destroy(s.ui.canvas);
  s.ui.engine.RunFrame();
  EXPECT_EQ(UIDepth::Dump(), "(1000)");
}

TEST_F(UiLuaTest, ScreenGeometryMembers) {
  SceneObject* target = s.ui.Scene().CreateObject("Target");
  // The ray starts at the origin and hits the near face at 9.5, half a unit before the centre at z
  // = 10, which gives a default box depth of 1. Its direction has length 2, yet the distance is
  // not halved to 4.75, so it is measured in world units.
  platform::Placement::Ensure(*target).SetLocalPosition({0, 0, 10});
  // Raycast's third argument is a layer number, not a bit mask: 5 finds this box and 4 does not,
  // while a mask of 5 would mean layers 0 and 2.
  target->AddComponent<platform::BoxCollider>()->layer = 5;
  // Covers x from 100 to 500 and y from 100 to 300, so (300, 200) is its middle.
  Set("panel", &s.ui.ScreenRect("Panel", {100, 100}, {400, 200})->Object());
  Run(R"(
    local ray = Ray.New(Vec3.New(0, 0, 0), Vec3.New(0, 0, 2))
    hit, info = GameUtility.Raycast(ray)
    distance = info.distance
    hitName = info.gameObject.name
    onLayer = GameUtility.Raycast(ray, 100, 5)
    offLayer, nothing = GameUtility.Raycast(ray, 100, 4)
    noHit = nothing == nil
    local rect = panel:GetComponent("LayoutRect")
    inside = GameUtility.RectangleContainsScreenPoint(rect, Vec2.New(300, 200), nil)
    none = GameUtility.RectangleContainsScreenPoint(nil, Vec2.New(300, 200), nil)
    localX = GameUtility.ScreenPointToLocalPointInRectangle(nil, rect, Vec2.New(150, 130)).x
    worldY = GameUtility.ScreenPointToWorld(rect, Vec2.New(150, 130), nil).y
    screenX = GameUtility.WorldToScreenPoint(nil, Vec3.New(7, 8, 9)).x
    deep = GameUtility.WorldToScreenPoint3D(nil, Vec3.New(7, 8, 9)).z
    back = GameUtility.ScreenToWorldPoint3D(nil, Vec3.New(7, 8, 9)).z
    rayZ = GameUtility.ScreenPointToRay(nil, Vec3.New(5, 5, 0)).direction.z
    centre = GameUtility.SwitchToRectTransform(nil, rect, rect).x
    local label = item:GetComponent("TextWidget")
    label.text = "wide label"
    GameUtility.ResizeTextWidth(label)
    width = item:GetComponent("LayoutRect").sizeDelta.x
    measured = label.preferredWidth
  )");
  EXPECT_TRUE(Global<bool>("hit"));
  EXPECT_DOUBLE_EQ(Global<double>("distance"), 9.5);
  EXPECT_EQ(Global<std::string>("hitName"), "Target");
  EXPECT_TRUE(Global<bool>("onLayer"));
  EXPECT_FALSE(Global<bool>("offLayer"));
  EXPECT_TRUE(Global<bool>("noHit"));
  EXPECT_TRUE(Global<bool>("inside"));
  EXPECT_FALSE(Global<bool>("none"));
  // Measured from the panel's left edge: 150 - 100 = 50.
  EXPECT_EQ(Global<double>("localX"), 50);
  EXPECT_EQ(Global<double>("worldY"), 130);
  EXPECT_EQ(Global<double>("screenX"), 7);
  // The depth of 9 is dropped: with nil as the first argument, x passes through unchanged, but z
  // becomes 0 in both directions.
  EXPECT_EQ(Global<double>("deep"), 0);
  EXPECT_EQ(Global<double>("back"), 0);
  EXPECT_EQ(Global<double>("rayZ"), 1);
  // Converting a rectangle's position into that same rectangle gives no offset.
  EXPECT_EQ(Global<double>("centre"), 0);
  EXPECT_GT(Global<double>("width"), 0);
  // Exact equality holds because the resize takes the label's preferred width as it is, and the
  // check before it rules out two zeros.
  EXPECT_EQ(Global<double>("width"), Global<double>("measured"));
}

}  // namespace
}  // namespace quill
