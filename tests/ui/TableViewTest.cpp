// The table view: placement and content size, recycling while scrolling, creation spread over
// frames, data changes, scrolling to an index or a line, and its bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/ui/OpacityGroup.h"
#include "support/LogCapture.h"
#include "ui/TableViewFixture.h"

namespace quill {
namespace {

using platform::LogType;
using platform::Vec2;
using platform::Vec3;
using testing::Range;
using testing::TableViewScene;

TEST(TableViewTest, PlacesItemsByArrangementAndSizesTheContent) {
  const struct {
    Arrangement arrangement;
    int perLine;
    float widthSpace, heightSpace;
    int marginLeft, marginTop;
    int index;
    Vec3 position;
  } cases[] = {
      // Content 300 wide, cells 100 x 100: column 0 is centred 100 left of the middle.
      {Arrangement::Vertical, 1, 0, 0, 0, 0, 0, {-100, 0}},
      {Arrangement::Vertical, 1, 0, 0, 0, 0, 3, {-100, -300}},
      {Arrangement::Vertical, 3, 0, 0, 0, 0, 4, {0, -100}},
      {Arrangement::Vertical, 3, 10, 5, 7, 20, 5, {-100 + 220 + 7, -105 - 20}},
      // Content 500 high: row 0 is centred 200 above the middle.
      {Arrangement::Horizontal, 2, 10, 10, 5, 0, 3, {110 + 5, 200 - 110}},
  };
  for (const auto& c : cases) {
    TableViewScene s;
    s.table->arrangement = c.arrangement;
    s.table->maxPerLine = c.perLine;
    s.table->cellWidthSpace = c.widthSpace;
    s.table->cellHeightSpace = c.heightSpace;
    s.table->marginLeft = c.marginLeft;
    s.table->marginTop = c.marginTop;
    s.table->InitTableView(s.item, 20, s.Fill());
    EXPECT_EQ(s.table->GetLocalPositionByIndex(c.index), c.position) << c.index;
    s.Settle();
    platform::SceneObject* shown = s.table->GetItem(c.index);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetComponent<platform::LayoutRect>()->AnchoredPosition(), c.position.XY());
    EXPECT_EQ(shown->GetComponent<platform::TextWidget>()->Text(), "item " + std::to_string(c.index));
  }
}

TEST(TableViewTest, ContentSizeCountsLinesGapsExtraLinesAndMargin) {
  const struct {
    int count, perLine, extra, marginTop;
    float gap;
    double height;
  } cases[] = {
      {10, 3, 1, 20, 10, 40 + 500 + 20},  // 4 data lines + 1 extra
      {0, 1, 0, 20, 10, 20},              // nothing: the margin alone
      {7, 1, 0, 0, 0, 700},
  };
  for (const auto& c : cases) {
    TableViewScene s;
    s.table->maxPerLine = c.perLine;
    s.table->extraViewCount = c.extra;
    s.table->marginTop = c.marginTop;
    s.table->cellHeightSpace = c.gap;
    s.table->InitTableView(s.item, c.count, s.Fill());
    EXPECT_EQ(s.content->SizeDelta().y, c.height) << c.count;
  }
}

TEST(TableViewTest, KeepsOnlyTheVisibleLinesAliveAndRecyclesThemWhileScrolling) {
  TableViewScene s;
  s.table->InitTableView(s.item, 10000, s.Fill());
  EXPECT_EQ(s.table->viewCount, 5);  // 500 / 100
  s.Settle();
  EXPECT_EQ(s.Shown(), Range(0, 6));
  EXPECT_EQ(s.ItemObjects(), 6u);
  EXPECT_EQ(s.content->SizeDelta().y, 1000000);

  // Scrolling down through the list, a few lines at a time and then a long jump.
  for (double y : {150.0, 420.0, 1000.0, 555555.0, 999500.0}) {
    s.content->SetAnchoredPosition({0, y});
    s.Settle(10);
    const int first = static_cast<int>(y / 100);
    EXPECT_EQ(s.table->GetCurScrollPerLineIndex(), first);
    std::vector<int> expected = Range(first, std::min(first + 6, 10000));
    EXPECT_EQ(s.Shown(), expected) << y;
    // Items leaving the range were reused: never more objects than one range, nothing recloned.
    EXPECT_EQ(s.ItemObjects(), 6u) << y;
    for (int index : expected) {
      EXPECT_EQ(s.table->GetItem(index)->GetComponent<platform::TextWidget>()->Text(),
                "item " + std::to_string(index));
    }
  }
  EXPECT_EQ(s.table->QueuedItemCount(), 1u);  // the last range has 5 lines

  // A scroll that stays within the first visible line starts no refresh.
  const auto fillsBefore = s.fills;
  s.content->SetAnchoredPosition({0, 999550});
  s.Settle(2);
  EXPECT_FALSE(s.table->IsRefreshing());
  EXPECT_EQ(s.fills, fillsBefore);
}

// Items that leave the range wait in a queue; the one that waited longest is reused first.
TEST(TableViewTest, TheItemThatWaitedLongestIsReusedFirst) {
  TableViewScene s;
  s.table->InitTableView(s.item, 100, s.Fill());
  s.Settle();
  platform::SceneObject* line0 = s.table->GetItem(0);
  platform::SceneObject* line1 = s.table->GetItem(1);
  // Two lines leave: the list is walked from its end, so line 1 is queued before line 0.
  s.content->SetAnchoredPosition({0, 200});
  s.Settle();
  EXPECT_EQ(s.table->GetItem(6), line1);
  EXPECT_EQ(s.table->GetItem(7), line0);
}

TEST(TableViewTest, SpreadsCreationOverFrames) {
  const struct {
    int onceCreateLine, perLine;
    bool animate;
    std::vector<size_t> perFrame;  // items live after the call, then after each frame
  } cases[] = {
      {2, 3, false, {6, 12, 18}},  // pauses after every 6th index of the range
      {0, 3, false, {1, 2, 3}},    // one item a frame
      {5, 3, true, {3, 6, 9}},     // an entrance animation forces one line a frame
      {5, 1, false, {5, 8, 8}},  // 700 / 100 + 1 lines
  };
  for (const auto& c : cases) {
    TableViewScene s({300, 700});
    s.table->onceCreateLine = c.onceCreateLine;
    s.table->maxPerLine = c.perLine;
    s.table->itemScaleAnim = c.animate;
    s.table->InitTableView(s.item, 100, s.Fill());
    for (size_t expected : c.perFrame) {
      EXPECT_EQ(s.table->LiveItems().size(), expected) << c.onceCreateLine << "/" << c.perLine;
      s.ui.engine.RunFrame();
    }
  }
}

TEST(TableViewTest, ThrottlesCreationByTheMinimumDelay) {
  TableViewScene s;
  s.ui.engine.RunFrames(60);  // game time 1 s: the first creation may go at once
  s.table->onceCreateLine = 0;
  s.table->itemCreateDelay = 0.1f;
  s.table->InitTableView(s.item, 100, s.Fill());
  EXPECT_EQ(s.table->LiveItems().size(), 1u);
  s.ui.engine.RunFrames(5);
  EXPECT_EQ(s.table->LiveItems().size(), 1u);
  s.ui.engine.RunFrames(2);
  EXPECT_EQ(s.table->LiveItems().size(), 2u);
}

TEST(TableViewTest, EntranceAnimationsStartFromTheirOffsets) {
  TableViewScene s;
  s.table->itemFadeAnim = true;
  s.table->itemScaleAnim = true;
  s.table->fromScale = 0.5f;
  s.table->itemMoveAnim = true;
  s.table->moveOffset = {0, -40, 0};
  s.table->InitTableView(s.item, 3, s.Fill());
  auto* first = s.table->GetItem(0)->GetComponent<platform::LayoutRect>();
  EXPECT_EQ(first->LocalScale(), Vec3(0.5, 0.5, 0.5));
  EXPECT_EQ(first->AnchoredPosition(), Vec2(-100, -40));
  EXPECT_EQ(first->Object().GetComponent<platform::OpacityGroup>()->Opacity(), 0);
  s.Settle();
  EXPECT_EQ(first->LocalScale(), Vec3(1, 1, 1));
  EXPECT_EQ(first->AnchoredPosition(), Vec2(-100, 0));
  EXPECT_EQ(first->Object().GetComponent<platform::OpacityGroup>()->Opacity(), 1);
}

TEST(TableViewTest, InsertAndDeleteMoveTheLiveItemsAndResizeTheContent) {
  TableViewScene s;
  s.table->InitTableView(s.item, 10, s.Fill());
  s.Settle();
  platform::SceneObject* showingTwo = s.table->GetItem(2);

  s.table->AddItem(11);  // past the end + 1: ignored
  s.table->DelItem(10);  // past the end: ignored
  s.table->DelItem(-1);
  EXPECT_EQ(s.table->DataCount(), 10);

  s.table->AddItem(1);
  s.Settle();
  EXPECT_EQ(s.table->DataCount(), 11);
  EXPECT_EQ(s.content->SizeDelta().y, 1100);
  // What showed entry 2 now shows entry 3, one place down; the new entry 1 was filled.
  EXPECT_EQ(s.table->GetItem(3), showingTwo);
  EXPECT_EQ(showingTwo->GetComponent<platform::LayoutRect>()->AnchoredPosition(), Vec2(-100, -300));
  EXPECT_EQ(s.fills[1], 2);
  EXPECT_EQ(s.Shown(), Range(0, 6));

  s.table->DelItem(0);
  s.Settle();
  EXPECT_EQ(s.table->DataCount(), 10);
  EXPECT_EQ(s.table->GetItem(2), showingTwo);
  EXPECT_EQ(showingTwo->GetComponent<platform::LayoutRect>()->AnchoredPosition(), Vec2(-100, -200));
  EXPECT_EQ(s.Shown(), Range(0, 6));
  EXPECT_EQ(s.content->SizeDelta().y, 1000);

  s.table->AddItem(s.table->DataCount());  // appending is accepted
  EXPECT_EQ(s.table->DataCount(), 11);

  s.table->Clear();
  s.Settle();
  EXPECT_EQ(s.table->DataCount(), 0);
  EXPECT_EQ(s.ItemObjects(), 0u);
  EXPECT_TRUE(s.table->LiveItems().empty());
}

TEST(TableViewTest, ReloadRebuildsAndKeepsAShrunkListInView) {
  TableViewScene s;
  s.table->InitTableView(s.item, 100, s.Fill());
  s.content->SetAnchoredPosition({0, 9500});  // the end of the list
  s.Settle();
  EXPECT_EQ(s.Shown(), Range(95, 100));

  s.table->ReLoad(200);  // grows: the same fraction of the way down
  s.Settle();
  EXPECT_EQ(s.table->DataCount(), 200);
  EXPECT_EQ(s.ItemObjects(), 6u);

  s.table->ReLoad(3);  // shrinks below the view: back to the start, and the entries shown
  s.Settle();
  EXPECT_EQ(s.content->AnchoredPosition().y, 0);
  EXPECT_EQ(s.Shown(), Range(0, 3));
  EXPECT_EQ(s.ItemObjects(), 3u);

  // Filling twice leaves no items of the first fill behind.
  s.table->InitList(50);
  s.Settle();
  EXPECT_EQ(s.ItemObjects(), 6u);
}

TEST(TableViewTest, ReloadDataRefillsLiveItemsByListPosition) {
  TableViewScene s;
  s.table->InitTableView(s.item, 10, s.Fill());
  s.Settle();
  s.fills.clear();
  s.table->ReloadData(-1);
  s.table->ReloadData(6);
  EXPECT_TRUE(s.fills.empty());
  s.table->ReloadData(2);
  EXPECT_EQ(s.fills, (std::map<int, int>{{2, 1}}));
  s.table->ReloadData();
  EXPECT_EQ(s.fills.size(), 6u);
  EXPECT_EQ(s.table->IndexOf(s.table->GetItem(4)), 4);
  EXPECT_EQ(s.table->IndexOf(s.item), -1);
  EXPECT_TRUE(s.table->IsExistDataByDataIndex(5));
  EXPECT_FALSE(s.table->IsExistDataByDataIndex(6));
}

TEST(TableViewTest, ScrollToIndexScrollsThenCallsBack) {
  TableViewScene s;
  s.table->InitTableView(s.item, 40000, s.Fill());
  std::vector<int> called;
  const auto record = [&](int i) { called.push_back(i); };

  s.table->ScrollToIndex(40001, 0, record);  // past the end: at once, nothing moves
  EXPECT_EQ(called, std::vector<int>{40001});
  EXPECT_EQ(s.content->AnchoredPosition().y, 0);

  s.table->ScrollToIndex(35000, 0, record);  // beyond 16-bit line numbers
  EXPECT_EQ(s.content->AnchoredPosition().y, 3500000 - 500);
  s.table->ScrollToIndex(-4, 0, record);  // as index 0
  EXPECT_EQ(s.content->AnchoredPosition().y, 0);
  EXPECT_EQ(called, (std::vector<int>{40001, 35000, 0}));

  s.table->ScrollToIndex(20, 0.5f, record);  // animated: the callback waits for the end
  EXPECT_EQ(called.size(), 3u);
  s.ui.engine.RunFrames(31);
  EXPECT_EQ(called.back(), 20);
  EXPECT_EQ(s.content->AnchoredPosition().y, 2000 - 500);
  s.Settle();
  EXPECT_EQ(s.Shown(), Range(15, 21));
}

TEST(TableViewTest, ScrollToLineAlignsClampsAndIgnoresSmallMoves) {
  TableViewScene s;
  s.table->InitTableView(s.item, 100, s.Fill());
  int completions = 0;
  const auto done = [&] { ++completions; };
  const struct {
    int line, align;
    double y;
  } cases[] = {
      {11, 1, 1000},   // top
      {11, -1, 600},   // bottom: 1000 - (500 - 100)
      {11, 0, 800},    // centre: 1000 - (250 - 50)
      {1, -1, 0},      // clamped at the start
      {100, 1, 9500},  // clamped at the end
  };
  for (const auto& c : cases) {
    s.table->ScrollToLineAdv(c.line, done, 0, c.align, 0);
    EXPECT_EQ(s.content->AnchoredPosition().y, c.y) << c.line << "/" << c.align;
  }
  EXPECT_EQ(completions, 5);  // each in the same call

  s.table->ScrollToLineAdv(95, done, 0.3f, 1, 150);  // 9400 is within 150 of 9500: no move
  EXPECT_EQ(completions, 6);
  EXPECT_EQ(s.content->AnchoredPosition().y, 9500);
  s.table->ScrollToLineAdv(50, done, 0.3f, 1, 50);
  EXPECT_EQ(completions, 6);
  s.ui.engine.RunFrames(19);
  EXPECT_EQ(completions, 7);
  EXPECT_EQ(s.content->AnchoredPosition().y, 4900);

  s.table->arrangement = Arrangement::Horizontal;
  s.table->ScrollToLineAdv(3, done, 0, 1, 0);
  EXPECT_EQ(completions, 7);  // a horizontal list never calls back
}

TEST(TableViewTest, ABrokenSetUpIsLoggedAndFillsNothing) {
  const struct {
    const char* error;
    std::function<void(TableViewScene&)> breakIt;
  } cases[] = {
      {"itemPrefab null", [](TableViewScene& s) { s.item = nullptr; }},
      {"content null", [](TableViewScene& s) { s.table->content = nullptr; }},
      {"scrollRect null", [](TableViewScene& s) { s.table->scrollRect = nullptr; }},
      {"itemPrefab has no layout rectangle",
       [](TableViewScene& s) { s.ui.engine.Destroy(s.item->GetComponent<platform::LayoutRect>()); }},
  };
  for (const auto& c : cases) {
    TableViewScene s;
    testing::LogCapture log;
    c.breakIt(s);
    s.table->InitTableView(s.item, 10, s.Fill());
    s.Settle();
    EXPECT_EQ(log.Count(LogType::Error, c.error), 1u) << c.error;
    EXPECT_TRUE(s.fills.empty());
    EXPECT_EQ(s.ItemObjects(), 0u);
  }
}

TEST(TableViewTest, DegenerateGeometryHasDefinedOutcomes) {
  {  // A viewport of zero size: a view count of 0, one line of items.
    TableViewScene s({0, 0});
    s.table->InitTableView(s.item, 10, s.Fill());
    s.Settle();
    EXPECT_EQ(s.table->viewCount, 0);
    EXPECT_EQ(s.Shown(), Range(0, 1));
    std::vector<int> called;
    s.table->ScrollToIndex(5, 0, [&](int i) { called.push_back(i); });
    EXPECT_EQ(called, std::vector<int>{0});
  }
  {  // A content position that is not a number counts as the start.
    TableViewScene s;
    s.table->InitTableView(s.item, 10, s.Fill());
    s.content->SetAnchoredPosition({0, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_EQ(s.table->GetCurScrollPerLineIndex(), 0);
    s.content->SetAnchoredPosition({0, 1e300});
    EXPECT_GT(s.table->GetCurScrollPerLineIndex(), 0);
    s.Settle();
    EXPECT_TRUE(s.Shown().empty());
    s.table->ReLoad(10);  // back inside the list, at its end
    s.Settle();
    EXPECT_EQ(s.content->AnchoredPosition().y, 500);
    EXPECT_EQ(s.Shown(), Range(5, 10));
  }
  {  // maxPerLine below 1 counts as 1; a negative count as none.
    TableViewScene s;
    s.table->maxPerLine = 0;
    s.table->InitTableView(s.item, 3, s.Fill());
    s.Settle();
    EXPECT_EQ(s.Shown(), Range(0, 3));
    s.table->ReLoad(-5);
    s.Settle();
    EXPECT_EQ(s.table->DataCount(), 0);
    EXPECT_EQ(s.ItemObjects(), 0u);
  }
}

TEST(TableViewTest, AFillErrorPropagatesAndTheNextRefreshCarriesOn) {
  TableViewScene s;
  testing::LogCapture log;
  bool failing = true;
  s.table->onceCreateLine = 0;
  s.table->InitTableView(s.item, 10, [&](platform::SceneObject*, int index) {
    if (failing && index == 2) throw std::runtime_error("fill failed");
  });
  s.Settle();
  EXPECT_FALSE(s.table->IsRefreshing());
  EXPECT_EQ(s.table->LiveItems().size(), 3u);  // the refresh stopped at the failing entry
  EXPECT_EQ(log.Count(LogType::Exception, "fill failed"), 1u);
  EXPECT_THROW(s.table->ReloadData(), std::runtime_error);
  failing = false;
  s.content->SetAnchoredPosition({0, 100});
  s.Settle();
  EXPECT_EQ(s.Shown(), Range(1, 7));
}

TEST(TableViewTest, DestroyedItemsAreForgottenNotTouched) {
  TableViewScene s;
  s.table->InitTableView(s.item, 10, s.Fill());
  s.Settle();
  s.ui.engine.Destroy(s.table->GetItem(1));
  s.ui.engine.RunFrame();
  EXPECT_EQ(s.table->GetItem(1), nullptr);
  s.content->SetAnchoredPosition({0, 100});
  s.Settle();
  EXPECT_EQ(s.Shown(), Range(1, 7));
}

}  // namespace
}  // namespace quill
