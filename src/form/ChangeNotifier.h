// A list of change listeners of one window model: each is told the name of what changed (a control
// name, or the window's own name for its visibility). UI thread only.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace tavo {

using ChangeListener = std::function<void(std::string_view name)>;

class ChangeNotifier {
 public:
  /// Returns an id for remove().
  int add(ChangeListener listener);
  /// Safe from inside a notification.
  void remove(int id);
  void notify(std::string_view name);

 private:
  struct Entry {
    int id;
    ChangeListener listener;
  };
  std::vector<Entry> entries_;
  int next_id_ = 1;
  int depth_ = 0;  ///< notifications in progress; removal only blanks entries meanwhile
};

}  // namespace tavo
