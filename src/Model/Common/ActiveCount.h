#pragma once

// Counts the panes that show a section. A section model runs while at least one pane shows it:
// its activate() starts the work when the first pane appears, its deactivate() stops it when
// the last one goes. Unbalanced deactivations are ignored.
class ActiveCount {
public:
  // True when this call made the section shown.
  bool activate() { return ++count_ == 1; }
  // True when this call made the section hidden.
  bool deactivate() {
    if (count_ == 0)
      return false;
    return --count_ == 0;
  }
  bool active() const { return count_ > 0; }
  int count() const { return count_; }

private:
  int count_ = 0;
};
