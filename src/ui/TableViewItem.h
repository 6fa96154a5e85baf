#pragma once
// The mark a table view puts on each live item object: the data index the item shows, or -1 while
// it waits for reuse. Component of the item's scene object; main thread only.
#include "platform/Component.h"

namespace quill {

class TableViewItem : public platform::Component {
 public:
  int index = -1;

  int Index() const { return index; }
  void SetIndex(int value) { index = value; }
};

}  // namespace quill
